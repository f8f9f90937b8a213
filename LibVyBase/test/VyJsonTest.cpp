/*
 * Pins down the exact text the JSON writer gives, how leniently the parser reads, and the wording
 * of the errors both raise. Trees are Any values holding ordered name/value pairs, lists, doubles,
 * strings, bools or JsonNull. Failures go through jsonFailure, which turns the first context of a
 * VyException into one string to compare. The round-trip test uses sameTree to show that written
 * text parses back to an equal tree, then checks that writing it again gives the same text.
 */
#include "io/VyJson.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Object = std::vector<JsonPair>;
using Array = std::vector<Any>;

// "message | data" of the first context, or "no exception".
String8 jsonFailure(auto && call)
{
    // Other exception types are not caught here, so they leave the helper and fail the running
    // test instead of being compared as text.
    try {
        call();
    }
    catch (VyException const & exc) {
        return exc.contexts.at(0).msg + " | " + exc.contexts.at(0).data;
    }
    return "no exception";
}

// Compares two trees recursively by type and value. Object members are matched by position, so a
// different order or a missing duplicate name makes the trees unequal.
bool sameTree(Any const & lhs, Any const & rhs)
{
    // Empty values must be settled first, because asking an empty Any for its type with is()
    // throws.
    if (lhs.empty() || rhs.empty())
        return lhs.empty() && rhs.empty();
    if (lhs.is<Object>()) {
        if (!rhs.is<Object>())
            return false;
        Object const & ll = lhs.as<Object>();
        Object const & rr = rhs.as<Object>();
        if (ll.size() != rr.size())
            return false;
        // The sizes are known to be equal here, so one index is valid for both lists.
        for (size_t ii = 0; ii < ll.size(); ++ii)
            if ((ll[ii].name != rr[ii].name) || !sameTree(ll[ii].value, rr[ii].value))
                return false;
        return true;
    }
    if (lhs.is<Array>()) {
        if (!rhs.is<Array>())
            return false;
        Array const & ll = lhs.as<Array>();
        Array const & rr = rhs.as<Array>();
        if (ll.size() != rr.size())
            return false;
        for (size_t ii = 0; ii < ll.size(); ++ii)
            if (!sameTree(ll[ii], rr[ii]))
                return false;
        return true;
    }
    // Doubles are compared exactly, with no tolerance, so test values must survive being written
    // with seven significant digits.
    if (lhs.is<double>())
        return rhs.is<double>() && (lhs.as<double>() == rhs.as<double>());
    if (lhs.is<std::string>())
        return rhs.is<std::string>() && (lhs.as<std::string>() == rhs.as<std::string>());
    if (lhs.is<bool>())
        return rhs.is<bool>() && (lhs.as<bool>() == rhs.as<bool>());
    // A type not handled above ends up here and compares unequal, even to itself: two Any values
    // holding the int 42 give false.
    return lhs.is<JsonNull>() && rhs.is<JsonNull>();
}

}
}

TEST(VyJson, writeGoldenTexts)
{
    struct Case
    {
        Any tree;
        char const * text;
    };
    Case const cases[] = {
        {VY_LOCAL::Object{{"a", 2.0}, {"b", VY_LOCAL::Array{}}}, "{\n\t\"a\" : 2,\n\t\"b\" : [ ]\n}"},
        {VY_LOCAL::Array{1.0, VY_LOCAL::Object{{"x", 1.0}}}, "[ 1, {\n\t\"x\" : 1\n} ]"},
        {VY_LOCAL::Array{VY_LOCAL::Object{{"a", 1.0}}, VY_LOCAL::Object{{"b", true}}},
         "[\n\t{\n\t\t\"a\" : 1\n\t},\n\t{\n\t\t\"b\" : true\n\t}\n]"},
        {VY_LOCAL::Object{{"o", VY_LOCAL::Object{{"x", JsonNull{}}}}, {"s", VY_LOCAL::Array{"a", false}}},
         "{\n\t\"o\" : {\n\t\t\"x\" : null\n\t},\n\t\"s\" : [ \"a\", false ]\n}"},
        {VY_LOCAL::Object{{"list", VY_LOCAL::Array{VY_LOCAL::Object{{"k", 1.0}}, 2.0}}},
         "{\n\t\"list\" : [\n\t\t{\n\t\t\t\"k\" : 1\n\t\t},\n\t\t2\n\t]\n}"},
        {VY_LOCAL::Object{}, "{\n}"},
        {VY_LOCAL::Array{}, "[ ]"},
        {VY_LOCAL::Array{VY_LOCAL::Array{1.0, 2.0}, VY_LOCAL::Array{}}, "[\n\t[ 1, 2 ],\n\t[ ]\n]"},
        {std::string{"quote\" back\\ nl\n tab\t cr\r bell\x07 del\x7F \xC3\xA9"},
         "\"quote\\\" back\\\\ nl\\n tab\\t cr\\r bell\\u0007 del\x7F \xC3\xA9\""},
        {VY_LOCAL::Object{{"we\"ird\\name", 1.0}}, "{\n\t\"we\\\"ird\\\\name\" : 1\n}"},
    };
    for (Case const & cc : cases)
        EXPECT_EQ(writeJson(cc.tree), String8{cc.text}) << cc.text;
}

TEST(VyJson, writeNumbers)
{
    struct Case
    {
        double val;
        char const * text;
    };
    // Numbers get seven significant digits: 1234567 fits and stays whole, while 12345678 is
    // rounded to 1.234568e+07. JSON has no infinity or NaN, so both are written as null and would
    // come back as JsonNull, not as a number.
    Case const cases[] = {
        {1, "1"},
        {0.5, "0.5"},
        {1.0 / 3, "0.3333333"},
        {12345678, "1.234568e+07"},
        {1e-5, "1e-05"},
        {-2.25, "-2.25"},
        {0, "0"},
        {1234567, "1234567"},
        {0.0001, "0.0001"},
        {1e100, "1e+100"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (Case const & cc : cases)
        EXPECT_EQ(writeJson(Any{cc.val}), String8{cc.text}) << cc.val;
}

TEST(VyJson, writeFailures)
{
    // Numbers in a tree must be double; an int is refused rather than converted.
    EXPECT_EQ(VY_LOCAL::jsonFailure([] { writeJson(Any{42}); }), String8{"writeJson node unrecognized type | int"});
    // An empty Any is not a way to say null, which is JsonNull. The error names the type being
    // asked for when the empty value was met: the object type at the root, double for the array
    // element below.
    EXPECT_EQ(VY_LOCAL::jsonFailure([] { writeJson(Any{}); }),
              "Any.is() null dereference | " + typeNameOf<VY_LOCAL::Object>());
    EXPECT_EQ(VY_LOCAL::jsonFailure([] { writeJson(VY_LOCAL::Array{Any{}}); }),
              String8{"Any.is() null dereference | double"});

    // A list that holds itself cannot be written, but fails cleanly.
    Any loop{VY_LOCAL::Array{}};
    loop.ref<VY_LOCAL::Array>().push_back(loop);
    EXPECT_TRUE(VY_LOCAL::jsonFailure([&] { writeJson(loop); }).beginsWith("writeJson nesting too deep"));
    // Emptying the list breaks the cycle, so it no longer holds itself when the test ends.
    loop.ref<VY_LOCAL::Array>().clear();
}

TEST(VyJson, parseLenientGrammar)
{
    // The text starts with a UTF-8 byte order mark and has missing, doubled and trailing commas, a
    // raw line break inside a string, and a number with letters behind it, which is read as 1.5.
    Any const tree =
        parseJson("\xEF\xBB\xBF{ \"a\" : [1 2,, 3,], \"b\":{}\n,\"c\" : \"x\ny\" ,\"d\":true,\"e\" :false, \"f\": null,"
                  " \"g\": -1.5e2, \"h\": 1.5abc, \"a\": \"dup\", }");
    VY_LOCAL::Object const & obj = tree.as<VY_LOCAL::Object>();
    // Nine counts both members named "a". The check has to stop the test on failure, because index
    // 8 is used below.
    ASSERT_EQ(obj.size(), 9u);
    VY_LOCAL::Array const & list = jsonField(obj, "a").as<VY_LOCAL::Array>();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].as<double>(), 3);
    EXPECT_TRUE(jsonField(obj, "b").as<VY_LOCAL::Object>().empty());
    EXPECT_EQ(jsonField(obj, "c").as<std::string>(), "x\ny");
    EXPECT_TRUE(jsonField(obj, "d").as<bool>());
    EXPECT_FALSE(jsonField(obj, "e").as<bool>());
    EXPECT_TRUE(jsonField(obj, "f").is<JsonNull>());
    EXPECT_EQ(jsonField(obj, "g").as<double>(), -150);
    EXPECT_EQ(jsonField(obj, "h").as<double>(), 1.5);
    EXPECT_EQ(obj[8].value.as<std::string>(), "dup"); // duplicates kept, first one found
    // findJsonField reports a missing name with a null pointer, while jsonField treats it as an
    // internal error.
    EXPECT_EQ(findJsonField(obj, "none"), nullptr);
    EXPECT_TRUE(VY_LOCAL::jsonFailure([&] { jsonField(obj, "none"); }).beginsWith("Internal program error"));

    // Compact JSON: tokens end at a closing bracket or brace too.
    Any const compact = parseJson("{\"k\":[1,true,null],\"n\":-0.25}");
    EXPECT_EQ(writeJson(compact), String8{"{\n\t\"k\" : [ 1, true, null ],\n\t\"n\" : -0.25\n}"});
    EXPECT_EQ(parseJson("7").as<double>(), 7);
}

TEST(VyJson, parsePositionAndEmptyText)
{
    // The position is both input and output: parsing starts there and leaves it just behind the
    // value read. This lets a caller read several values from one text, and an empty Any tells it
    // that nothing is left.
    size_t pos = 0;
    EXPECT_TRUE(parseJson("", pos).empty());
    EXPECT_EQ(pos, 0u);
    String8 const two = "  1 [2]";
    EXPECT_EQ(parseJson(two, pos).as<double>(), 1);
    // Two spaces and the digit have been consumed, so the next call starts at the space before the
    // bracket.
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(parseJson(two, pos).as<VY_LOCAL::Array>().size(), 1u);
    EXPECT_EQ(pos, two.size());
    EXPECT_TRUE(parseJson(two, pos).empty());
}

TEST(VyJson, parseEscapes)
{
    Any const value = parseJson(R"("q\" b\\ s\/ \b\f\n\r\t \u00e9\u65E5 \ud83d\ude00 \u0041")");
    EXPECT_EQ(value.as<std::string>(), "q\" b\\ s/ \b\f\n\r\t \xC3\xA9\xE6\x97\xA5 \xF0\x9F\x98\x80 A");
    Any const named = parseJson(R"({"a\"b": 1})");
    EXPECT_EQ(named.as<VY_LOCAL::Object>()[0].name, "a\"b");
}

TEST(VyJson, parseFailures)
{
    struct Case
    {
        char const * text;
        char const * expected;
    };
    Case const cases[] = {
        {"   ", "parseJson unexpected end of text on line | 1"},
        {"{\"a\":", "parseJson unexpected end of text on line | 1"},
        {"[1, 2", "parseJson unexpected end of text on line | 1"},
        {"\"abc", "parseJson unexpected end of text on line | 1"},
        {"{\"a\"\n", "parseJson unexpected end of text on line | 2"},
        {"[\"x\\", "parseJson unexpected end of text on line | 1"},
        {"\"\\u12", "parseJson unexpected end of text on line | 1"},
        {"{a:1}", "Property name must be enclosed in quotes on line | 1"},
        {"{\n\n a:1}", "Property name must be enclosed in quotes on line | 3"},
        {"{\"a\" 1}", "Property name must be followed by a colon on line | 1"},
        {"[+1]", "parseJson unrecognized token | +1"},
        {"[.5]", "parseJson unrecognized token | .5"},
        {"True", "parseJson unrecognized token | True"},
        {"[nul]", "parseJson unrecognized token | nul"},
        {"{\"a\": }", "parseJson unrecognized token | }"},
        {"[-x]", "parseJson invalid number | -x"},
        {"-", "parseJson invalid number | -"},
        {"[-inf]", "parseJson invalid number | -inf"},
        {"[1e999]", "parseJson invalid number | 1e999"},
        {R"("\q")", "parseJson invalid escape sequence | \\q"},
        {R"("\u12G4")", "parseJson invalid escape sequence | \\u12G"},
        {R"("\ud800x")", "parseJson invalid escape sequence | \\ud800"},
        {R"("\ud800\u0041")", "parseJson invalid escape sequence | \\ud800\\u0041"},
        {R"("\udc00")", "parseJson invalid escape sequence | \\udc00"},
    };
    for (Case const & cc : cases)
        EXPECT_EQ(VY_LOCAL::jsonFailure([&] { parseJson(cc.text); }), String8{cc.expected}) << cc.text;
}

TEST(VyJson, deepNestingIsRefused)
{
    // The limit itself is still allowed: jsonMaxDepth open brackets parse, and one more is
    // refused.
    std::string const ok = std::string(jsonMaxDepth, '[') + std::string(jsonMaxDepth, ']');
    EXPECT_EQ(parseJson(ok).as<VY_LOCAL::Array>().size(), 1u);
    std::string const tooDeep = std::string(jsonMaxDepth + 1, '[') + std::string(jsonMaxDepth + 1, ']');
    EXPECT_EQ(VY_LOCAL::jsonFailure([&] { parseJson(tooDeep); }), String8{"parseJson nesting too deep on line | 1"});
    // Far deeper than any stack would survive by recursion.
    EXPECT_EQ(VY_LOCAL::jsonFailure([] { parseJson(std::string(1000000, '{')); }),
              String8{"Property name must be enclosed in quotes on line | 1"});
    // A run of '[' reaches the depth limit, whereas the run of '{' above fails at its second
    // character, where a quoted name is needed.
    EXPECT_EQ(VY_LOCAL::jsonFailure([] { parseJson(std::string(1000000, '[')); }),
              String8{"parseJson nesting too deep on line | 1"});
}

TEST(VyJson, roundTrip)
{
    // The numbers have few enough digits to be written without loss, so exact comparison holds.
    // The strings cover quotes, backslashes, control bytes, multi-byte text and the empty string.
    Any const tree = VY_LOCAL::Object{
        {"asset_info", VY_LOCAL::Object{{"id", "/data/Vy/Genesis%209/face.duf"}, {"rev", 1.5}}},
        {"names with \"quotes\"",
         VY_LOCAL::Array{"back\\slash", "tab\tand\nline", "ctl\x01\x1F", "\xE6\x97\xA5\xE6\x9C\xAC", ""}},
        {"numbers", VY_LOCAL::Array{0.0, -1.0, 0.125, 1e-05, 1234567.0, 2.5e+20}},
        {"mixed", VY_LOCAL::Array{VY_LOCAL::Object{{"a", JsonNull{}}}, VY_LOCAL::Array{true, false}, "s", 3.0,
                                  VY_LOCAL::Object{}}},
        {"empty", VY_LOCAL::Array{}},
    };
    String8 const text = writeJson(tree);
    Any const back = parseJson(text);
    EXPECT_TRUE(VY_LOCAL::sameTree(tree, back)) << text;
    // Writing the parsed tree again must give identical text, which also covers member order and
    // number format.
    EXPECT_EQ(writeJson(back), text);
}
