/*
 * Checks a holder for a value of any type: copies share the value, and access works only with the
 * exact type held, with no conversion between number types.
 */
#include "io/VyAny.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Joins message and data of the exception's first context. A call that does not throw gives a text
// of its own, so a missing exception fails the comparison.
String8 firstMessage(auto && call)
{
    try {
        call();
    }
    catch (VyException const & exc) {
        return exc.contexts.at(0).msg + " | " + exc.contexts.at(0).data;
    }
    return "no exception";
}

}
}

TEST(VyAny, copiesShareTheHolder)
{
    Any const first{std::vector<Any>{Any{1.0}}};
    Any copy = first;
    // The push goes through the copy, yet the const original sees it: constness does not protect
    // the shared value.
    copy.ref<std::vector<Any>>().push_back(Any{std::string{"two"}});
    ASSERT_EQ(first.as<std::vector<Any>>().size(), 2u);
    EXPECT_EQ(first.as<std::vector<Any>>()[1].as<std::string>(), "two");
}

TEST(VyAny, typedAccessIsExact)
{
    Any const number{2.5};
    EXPECT_TRUE(number.is<double>());
    EXPECT_FALSE(number.is<bool>());
    EXPECT_FALSE(number.is<float>());
    EXPECT_EQ(number.as<double>(), 2.5);
    EXPECT_TRUE(Any{"text"}.is<std::string>()); // C strings are held as std::string
    EXPECT_FALSE(Any{"text"}.is<String8>());

    EXPECT_EQ(VY_LOCAL::firstMessage([&] { (void)number.as<bool>(); }),
              String8{"Any.as() incompatible type dereference | double->bool"});
    Any mutableNumber = number;
    EXPECT_EQ(VY_LOCAL::firstMessage([&] { (void)mutableNumber.ref<int>(); }),
              String8{"Any.ref() incompatible type dereference | double->int"});

    // On an empty holder even is() throws rather than answering false, so callers must test
    // empty() first.
    Any empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.typeName(), String8{"nullptr"});
    EXPECT_EQ(VY_LOCAL::firstMessage([&] { (void)empty.as<double>(); }), String8{"Any.as() null dereference | double"});
    EXPECT_EQ(VY_LOCAL::firstMessage([&] { (void)empty.ref<double>(); }),
              String8{"Any.ref() null dereference | double"});
    EXPECT_EQ(VY_LOCAL::firstMessage([&] { (void)empty.is<double>(); }), String8{"Any.is() null dereference | double"});
}
