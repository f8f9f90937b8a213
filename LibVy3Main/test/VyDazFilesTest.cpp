// The Daz Studio export's files and tables: the morph file's exact text, the material
// preset's entries and reader, the url forms, the name and group rules, the generation
// tables and the content-library discovery over registry values held in memory.

#include "VyTestSupport.hpp"

#include "core/VyPath.hpp"
#include "daz/VyDazContentDirs.hpp"
#include "daz/VyDazNames.hpp"
#include "daz/VyDazTables.hpp"
#include "daz/VyDsfMorph.hpp"
#include "daz/VyDufPreset.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <iomanip>
#include <sstream>
#include <stdexcept>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Runs the writer into a memory stream so that a whole morph document can be compared as one
// string, with no file involved. The time stamp is a field of the document and is not read from
// the clock here, so the same document gives the same text on each run.
std::string docText(DsfMorphDoc const & doc)
{
    std::ostringstream os;
    writeDsfMorphDoc(os, doc);
    return os.str();
}

// The header and presentation lines shared by the exact texts below.
std::string const head = R"({
    "file_version" : "0.6.0.0",
    "asset_info" : {
        "id" : "/a/M.dsf",
        "type" : "modifier",
        "contributor" : {
            "author" : "Veyrane",
            "email" : "",
            "website" : "https://veyrane.example/tavrin"
        },
        "revision" : "1.0",
        "modified" : "2026-01-02T03:04:05Z"
    },
    "modifier_library" : [
        {
            "id" : "VYM",
            "name" : "VYM",
            "parent" : "/p.dsf#N",
            "presentation" : {
                "type" : "Modifier/Shape",
                "label" : "",
                "description" : "",
                "icon_large" : "",
                "colors" : [ [ 0.1568627, 0.1568627, 0.1568627 ], [ 1, 1, 1 ] ]
            },
            "channel" : {
                "id" : "value",
                "type" : "float",
                "name" : "Value",
                "label" : "M",
                "value" : 0,
                "min" : 0,
                "max" : 1,
                "clamped" : true,
                "display_as_percent" : true,
                "step_size" : 0.01,
                "auto_follow" : true
            },
            "region" : "Head",
            "group" : "/G",
)";

// Starts with the line break that ends the last delta row, since a row is written without one.
// With no deltas, the text before it already ends in a line break after "values" : [, so the
// expected text then has a blank line inside the empty list.
std::string const tail = R"(
                    ]
                }
            }
        }
    ],
    "scene" : {
        "modifiers" : [
            {
                "id" : "VYM-1",
                "url" : "#VYM"
            }
        ]
    }
})";

// The texts set here are the ones spelled out in head, so a change to one needs the same change in
// the other. The vertex count is not part of head and appears in each expected text. Formulas and
// deltas stay empty until a test fills them.
DsfMorphDoc smallDoc()
{
    DsfMorphDoc d;
    d.assetId = "/a/M.dsf";
    d.morphId = "VYM";
    d.parent = "/p.dsf#N";
    d.label = "M";
    d.group = "/G";
    d.modified = "2026-01-02T03:04:05Z";
    d.vertexCount = 9;
    return d;
}

}
}

TEST(DazTables, GenerationTextsFoldersAndParts)
{
    struct Row
    {
        DazGenesisVer ver;
        char const * text;
        char const * female;
        char const * male;
        size_t parts;
    };
    // Genesis 1 has one folder for both sexes, and 8.1 lives inside the Genesis 8 folder under its
    // own Female 8_1 or Male 8_1. The last column is the number of body parts, which grows from 2
    // to 4.
    Row const rows[] = {
        {DazGenesisVer::g1, "1", "data/DAZ 3D/Genesis/Base/", "data/DAZ 3D/Genesis/Base/", 2},
        {DazGenesisVer::g2, "2", "data/DAZ 3D/Genesis 2/Female/", "data/DAZ 3D/Genesis 2/Male/", 2},
        {DazGenesisVer::g3, "3", "data/DAZ 3D/Genesis 3/Female/", "data/DAZ 3D/Genesis 3/Male/", 3},
        {DazGenesisVer::g8, "8", "data/DAZ 3D/Genesis 8/Female/", "data/DAZ 3D/Genesis 8/Male/", 3},
        {DazGenesisVer::g81, "81", "data/DAZ 3D/Genesis 8/Female 8_1/", "data/DAZ 3D/Genesis 8/Male 8_1/", 4},
    };
    for (Row const & r : rows) {
        std::ostringstream os;
        // The stream operator has to write the generation's text, not the enum's number, and has
        // to agree with toStr, because these texts go into file and folder names.
        os << r.ver;
        EXPECT_EQ(os.str(), r.text);
        EXPECT_EQ(toStr(r.ver), String8(r.text));
        EXPECT_EQ(dazFigureDir(r.ver, true), String8(r.female));
        EXPECT_EQ(dazFigureDir(r.ver, false), String8(r.male));
        EXPECT_EQ(dazBodyParts(r.ver).size(), r.parts);
        // One tick each for the face and the eyes, plus one for each body part: 4 for Genesis 1
        // and 2, 5 for Genesis 3 and 8, and 6 for 8.1. A progress bar sized by this count ends
        // exactly at its end.
        EXPECT_EQ(dazExportTicks(r.ver), 2 + r.parts);
    }
    // The order is checked along with the names: base maps are handed to the export as a plain
    // list, the face first and then one map per part in this order, so a reordering here would
    // pair parts with the wrong maps.
    EXPECT_EQ(dazBodyParts(DazGenesisVer::g81), (std::vector<String8>{"arms", "body", "head", "legs"}));
    // A figure's file name and its node name are separate tables. For the Genesis 2 female the
    // file carries the generation number and the node does not, so neither can be derived from the
    // other.
    EXPECT_EQ(dazFigureFileBase(DazGenesisVer::g2, true), String8("Genesis2Female"));
    EXPECT_EQ(dazFigureNode(DazGenesisVer::g2, true), String8("GenesisFemale"));
    // The file name spells the generation 8_1, while toStr gives 81 for the same value; Genesis 1
    // has no sex in its node name.
    EXPECT_EQ(dazFigureFileBase(DazGenesisVer::g81, false), String8("Genesis8_1Male"));
    EXPECT_EQ(dazFigureNode(DazGenesisVer::g1, false), String8("Genesis"));
    // Genesis 9 has no generation folder in this table, so its path comes out with an empty
    // segment and no error is raised. The body part table below does raise one for the same value.
    EXPECT_EQ(dazFigureDir(DazGenesisVer::g9, true), String8("data/DAZ 3D//Female/"));
    // The exception is caught by hand because its type and its exact text are both checked. The
    // explicit failure after the call is needed, since a call that returned normally would
    // otherwise let the test pass.
    try {
        dazBodyParts(DazGenesisVer::g9);
        ADD_FAILURE() << "no error for Genesis 9";
    }
    catch (std::out_of_range const & e) {
        EXPECT_STREQ(e.what(), "invalid map<K, T> key");
    }
    // Numbers without an entry raise an internal check from the shared helper source, unlike the
    // std::out_of_range above, so a handler for one does not see the other.
    EXPECT_INTERNAL_CHECK_IN(toStr(DazGenesisVer(6)), "VyStdExtensions");
    EXPECT_INTERNAL_CHECK_IN(imgFileFormatById(4), "VyStdExtensions");
    EXPECT_EQ(imgFileFormatById(dazJpegFormat).extensions.at(0), String8("jpg"));
}

TEST(DazNames, ExportNameRules)
{
    struct Case
    {
        char const * name;
        char const * problem;
    };
    // Where a name breaks two rules, the character rule is reported first: "x?." names the ? and
    // not the final dot. Device names are matched without regard to case or extension, so nul.txt
    // and Com1 are refused, but the part before the dot has to match as a whole, which lets COM10
    // and Console through. The characters # and % are refused as well; both have a meaning of
    // their own in urls.
    Case const cases[] = {
        {"Anna", ""},
        {"   ", ""},
        {"\xC3\xA9t\xC3\xA9", ""},
        {"", "Please enter an Export Name"},
        {"a/b", "The Export Name cannot contain the character /"},
        {"a\\b", "The Export Name cannot contain the character \\"},
        {"a\tb", "The Export Name cannot contain the character \t"},
        {"x?.", "The Export Name cannot contain the character ?"},
        {"a.", "The Export Name cannot end with a ."},
        {"a#b", "The Export Name cannot contain the character #"},
        {"100%", "The Export Name cannot contain the character %"},
        {"a\x7F", "The Export Name cannot contain the character \x7F"},
        {"CON", "The Export Name cannot be the reserved device name CON"},
        {"nul.txt", "The Export Name cannot be the reserved device name nul.txt"},
        {"Com1", "The Export Name cannot be the reserved device name Com1"},
        {"COM10", ""},
        {"Console", ""},
    };
    for (Case const & c : cases)
        EXPECT_EQ(exportNameProblem(c.name), String8(c.problem)) << c.name;
}

TEST(DazNames, ExportGroupRules)
{
    struct Case
    {
        char const * group;
        char const * normalised;
        char const * problem;
    };
    // Backslashes become slashes, empty segments are dropped and one leading slash is added, so
    // "a//b\" turns into "/a/b". A lone backslash leaves no segment and counts as an empty group.
    // The rules apply to each segment, as "a./b" and "x/aux" show, and "a?/b." reports the
    // character before the final dot. On a problem the returned group is empty.
    Case const cases[] = {
        {"Veyrane", "/Veyrane", ""},
        {"My\\Faces/", "/My/Faces", ""},
        {"a//b\\", "/a/b", ""},
        {".hidden", "/.hidden", ""},
        {"\\", "", "Please enter a Daz Studio Export Group\n(for example 'Veyrane')"},
        {"", "", "Please enter a Daz Studio Export Group\n(for example 'Veyrane')"},
        {"a./b", "", "Export Group names cannot end with a ."},
        {"a?/b.", "", "Export Group names cannot contain the character ?"},
        {"a/b#c", "", "Export Group names cannot contain the character #"},
        {"x/aux", "", "Export Group names cannot be the reserved device name aux"},
    };
    for (Case const & c : cases) {
        // Declared inside the loop so that a message from one case cannot be taken for the result
        // of the next.
        String8 problem;
        EXPECT_EQ(normaliseExportGroup(c.group, problem), String8(c.normalised)) << c.group;
        EXPECT_EQ(problem, String8(c.problem)) << c.group;
    }
}

TEST(DazUrls, EncodeAndDecode)
{
    // The # that separates file and node stays as it is, as do the slashes; only the spaces are
    // escaped.
    EXPECT_EQ(dazUrl("/data/DAZ 3D/Genesis 8/Female/Genesis8Female.dsf#"),
              String8("/data/DAZ%203D/Genesis%208/Female/Genesis8Female.dsf#"));
    // Escaping works on UTF-8 bytes, so the one letter at the end becomes two escapes, %C3%A9. A
    // backslash is turned into a slash, not escaped.
    EXPECT_EQ(dazUrl("a\\b c%d\"e?f\xC3\xA9"), String8("a/b%20c%25d%22e%3Ff%C3%A9"));
    EXPECT_EQ(dazUrlToPath("/Runtime/Textures/A%20B/%C3%A9.jpg"), String8("/Runtime/Textures/A B/\xC3\xA9.jpg"));
    // The percent sign is itself escaped as %25, which is what lets a path with a literal %
    // survive the round trip.
    EXPECT_EQ(dazUrlToPath(dazUrl("x y/\xC3\xA9 %.jpg")), String8("x y/\xC3\xA9 %.jpg"));
    EXPECT_TRUE(
        mentions(caught([] { dazUrlToPath("/Runtime/../../secret.jpg"); }), "Daz url leaves the content library"));
    // The check for .. has to look at the decoded path: %2E%2E holds no dots until it is decoded.
    EXPECT_TRUE(mentions(caught([] { dazUrlToPath("/a/%2E%2E/b.jpg"); }), "Daz url leaves the content library"));
    EXPECT_TRUE(mentions(caught([] { dazUrlToPath("/a/%zz.jpg"); }), "Malformed percent escape in Daz url"));
    // An escape cut off by the end of the text is an error just like one with digits that are not
    // hexadecimal.
    EXPECT_TRUE(mentions(caught([] { dazUrlToPath("/a/b%2"); }), "Malformed percent escape in Daz url"));
    // Only a segment that is exactly .. is refused; two dots within a longer name are legal.
    EXPECT_EQ(dazUrlToPath("/a/..b/c..d"), String8("/a/..b/c..d"));
}

TEST(DsfMorph, DeltaLines)
{
    struct Case
    {
        DsfDelta delta;
        char const * line;
    };
    // The third index is above 2147483647, so it would come out negative if it passed through a
    // signed 32-bit integer. Values too small for seven decimals round to zero but keep their
    // sign, hence -0.0000000.
    Case const cases[] = {
        {{7, Vec3F(0.001f, -0.0000001f, 2.0f)}, "[ 7, 0.0010000, -0.0000001, 2.0000000 ]"},
        {{0, Vec3F(0.25f, -0.001f, 0.0f)}, "[ 0, 0.2500000, -0.0010000, 0.0000000 ]"},
        {{4000000000u, Vec3F(1e-9f, -1e-9f, -12.5f)}, "[ 4000000000, 0.0000000, -0.0000000, -12.5000000 ]"},
    };
    for (Case const & c : cases) {
        std::ostringstream os;
        // The number format belongs to the stream and is set before the call. In a stream's
        // default format 0.25 would print as 0.25 and 1e-9 as 1e-09.
        os << std::fixed << std::setprecision(7);
        writeDsfDelta(os, c.delta);
        // The row is indented by 24 spaces and ends without comma or line break; those go between
        // rows and come from the code that writes the whole list.
        EXPECT_EQ(os.str(), std::string(24, ' ') + c.line);
    }
}

TEST(DsfMorph, ExactTextWithAndWithoutFormulasAndDeltas)
{
    DsfMorphDoc d = VY_LOCAL::smallDoc();
    EXPECT_EQ(VY_LOCAL::docText(d), VY_LOCAL::head + R"(            "formulas" : [
            ],
            "morph" : {
                "vertex_count" : 9,
                "deltas" : {
                    "count" : 0,
                    "values" : [
)" + VY_LOCAL::tail);
    // Each formula becomes three stack operations: push the morph's value, push the factor,
    // multiply. With the factor 0.25, a morph dialled to 0.5 moves the left eye's centre by 0.125
    // in x.
    d.formulas = {{"lEye:/p.dsf#lEye?center_point/x", "N:#VYM?value", 0.25f},
                  {"rEye:/p.dsf#rEye?center_point/z", "N:#VYM?value", -0.001f}};
    d.deltas = {{3, Vec3F(1, -2, 0.5f)}, {8, Vec3F(0, 0, -0.0000004f)}};
    EXPECT_EQ(VY_LOCAL::docText(d), VY_LOCAL::head + R"(            "formulas" : [
                {
                    "output" : "lEye:/p.dsf#lEye?center_point/x",
                    "operations" : [
                        { "op" : "push", "url" : "N:#VYM?value" },
                        { "op" : "push", "val" : 0.2500000 },
                        { "op" : "mult" }
                    ]
                },
                {
                    "output" : "rEye:/p.dsf#rEye?center_point/z",
                    "operations" : [
                        { "op" : "push", "url" : "N:#VYM?value" },
                        { "op" : "push", "val" : -0.0010000 },
                        { "op" : "mult" }
                    ]
                }
            ],
            "morph" : {
                "vertex_count" : 9,
                "deltas" : {
                    "count" : 2,
                    "values" : [
                        [ 3, 1.0000000, -2.0000000, 0.5000000 ],
                        [ 8, 0.0000000, 0.0000000, -0.0000004 ])" +
                                        VY_LOCAL::tail);
}

TEST(DsfMorph, Genesis8FemaleFileNamesUrlsAndFormulas)
{
    String8 const lib = testScratchDir("LibVy3Main");
    String8 const sub = "data/DAZ 3D/Genesis 8/Female/Morphs/Veyrane/";
    createPath(lib + sub);
    // An older export of the same name is put in place first. The comparison of the whole text
    // further down then also shows that the file is replaced, not appended to.
    saveRawString("old", lib + sub + "Anna.dsf", false);
    Vec3F const eyes[2] = {Vec3F(0.1f, 0.2f, 0.3f), Vec3F(-0.1f, 0.2f, 0.3f)};
    // Folder and figure path are passed with plain spaces and have to be escaped by the save. The
    // figure path ends in # so that the node name can be appended to it, and the group "Veyrane"
    // is expected to gain a leading slash.
    saveDsfMorph(lib, sub, "Anna", "/data/DAZ 3D/Genesis 8/Female/Genesis8Female.dsf#", "Genesis8Female", 5,
                 {{1, Vec3F(0.5f, 0, 0)}}, "Veyrane", eyes);
    std::string const text = loadRawString(lib + sub + "Anna.dsf").as_utf8();
    std::string const key = "\"modified\" : \"";
    size_t const at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    // The save stamps the current time, so the stamp is cut out of the file and put into the
    // expected document. The length check that follows keeps the index into the 20-character
    // template below in range.
    std::string const stamp = text.substr(at + key.size(), 20);
    ASSERT_EQ(stamp.size(), 20u);
    // A separator found in the stamp has to be the one the template holds at the same index, for
    // example the T at index 10; any other character has to be a digit.
    for (size_t i = 0; i < stamp.size(); ++i)
        EXPECT_TRUE(std::string("----T::Z").find(stamp[i]) != std::string::npos
                        ? std::string("0000-00-00T00:00:00Z")[i] == stamp[i]
                        : std::isdigit((unsigned char)stamp[i]) != 0)
            << stamp;
    DsfMorphDoc d;
    d.assetId = "/data/DAZ%203D/Genesis%208/Female/Morphs/Veyrane/Anna.dsf";
    d.morphId = "VYAnna";
    d.parent = "/data/DAZ%203D/Genesis%208/Female/Genesis8Female.dsf#Genesis8Female";
    d.label = "Anna";
    d.group = "/Veyrane";
    d.modified = stamp;
    d.vertexCount = 5;
    d.deltas = {{1, Vec3F(0.5f, 0, 0)}};
    // Builds the six expected formulas in file order, left eye before right and x, y, z within
    // each.
    for (char const * eye : {"lEye", "rEye"})
        for (char const * axis : {"x", "y", "z"}) {
            // The axis letter minus 'x' gives the index 0 to 2, so rEye with y reads eyes[1][1],
            // which is 0.2.
            size_t const e = eye[0] == 'l' ? 0 : 1, a = size_t(axis[0] - 'x');
            d.formulas.push_back({String8(eye) + ":/data/DAZ%203D/Genesis%208/Female/Genesis8Female.dsf#" + eye +
                                      "?center_point/" + axis,
                                  "Genesis8Female:#VYAnna?value", eyes[e][a]});
        }
    // The expected text comes from the same writer, so this compares the fields the save filled
    // in; the layout itself is pinned by the exact texts of the test above.
    EXPECT_EQ(text, VY_LOCAL::docText(d));
    EXPECT_NE(
        text.find("\"output\" : \"lEye:/data/DAZ%203D/Genesis%208/Female/Genesis8Female.dsf#lEye?center_point/x\""),
        std::string::npos);
}

TEST(DsfMorph, Genesis9FormulaGroupsAndGroupAsGiven)
{
    String8 const lib = testScratchDir("LibVy3Main");
    Vec3F const zero[2] = {Vec3F(0, 0, 0), Vec3F(0, 0, 0)};
    Vec3F const some[2] = {Vec3F(0, 0, 0.5f), Vec3F(0, 0, 0)};
    struct Case
    {
        Vec3F const * offsets;
        Vec2F scales;
        size_t centre, scale;
    };
    // Each group of formulas is written whole or not at all. One offset of 0.5 in the left eye's z
    // brings all six centre formulas, zeros included, and one nonzero scale, even a negative one,
    // brings both scale formulas.
    Case const cases[] = {{zero, Vec2F(0, 0), 0, 0},
                          {some, Vec2F(0, 0), 6, 0},
                          {zero, Vec2F(0.1f, 0), 0, 2},
                          {some, Vec2F(0, -0.2f), 6, 2}};
    for (Case const & c : cases) {
        // Each case writes the same Mouth.dsf again, so the counts below hold only if the previous
        // case's file is fully replaced. The figure's url is passed already escaped and with its
        // node, unlike in saveDsfMorph.
        saveDsfMorphG9(lib, "", "Mouth", "/data/Daz%203D/Genesis%209/Base/Genesis9.dsf#Genesis9", 3, {}, "Veyrane",
                       c.offsets, c.scales);
        std::string const text = loadRawString(lib + "Mouth.dsf").as_utf8();
        auto count = [&](std::string const & needle) {
            size_t n = 0;
            for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("?center_point/"), c.centre);
        EXPECT_EQ(count("?scale/general"), c.scale);
        // The morph's id joins group and name, and each formula refers to it exactly once, so
        // these references add up to both groups together.
        EXPECT_EQ(count("\"url\" : \"Genesis9:#Veyrane_Mouth?value\""), c.centre + c.scale);
        // The group is written as given, without the leading slash that saveDsfMorph adds.
        EXPECT_NE(text.find("\"group\" : \"Veyrane\",\n"), std::string::npos);
        EXPECT_EQ(text.find("},\n            ],"), std::string::npos); // no comma after the last formula
        Any const doc = parseJson(String8(text));
        EXPECT_EQ(jsonField(doc.as<std::vector<JsonPair>>(), "file_version").as<std::string>(), "0.6.0.0");
    }
}

TEST(DsfMorph, MissingFolderRaisesAndKeepsNothing)
{
    String8 const lib = testScratchDir("LibVy3Main");
    Vec3F const eyes[2] = {Vec3F(0, 0, 0), Vec3F(0, 0, 0)};
    // The save does not create the target folder; the caller has to do that first, as the Genesis
    // 8 test does with createPath. The error text has to name the folder.
    VyException const e = caught([&] { saveDsfMorph(lib, "missing/", "A", "/p.dsf#", "N", 1, {}, "/G", eyes); });
    EXPECT_TRUE(mentions(e, "missing")) << e.englishMessage().as_utf8();
    EXPECT_FALSE(pathExists(lib + "missing/A.dsf"));
}

TEST(DufPreset, EntriesDocumentAndDiffuseMapReader)
{
    std::vector<Any> lib, anims;
    editDufImageLibrary(lib, "VY-G9-Anna-", "Runtime/Textures/Veyrane/Genesis9/Anna/", "Head");
    // The material id is passed already escaped and goes unchanged between materials/ and
    // /image_file in the animation's url.
    setDufMaterialImage(anims, "Runtime/Textures/Veyrane/Genesis9/Anna/", "Eye%20Left:?diffuse", "Eyes");
    // This folder tests the image path's own escaping, which differs from dazUrl: the colon
    // becomes %3A and the backslash stays a backslash.
    editDufImageLibrary(lib, "VY-G9-A%20b-", "Runtime/Textures/Veyrane/Genesis9/A b:c\\\xC3\xA9/", "Head");
    Any const doc = dufPresetDoc("People/Genesis 9/Veyrane/Anna", lib, anims, "2026.1.2 3:4:5");
    // Writing, parsing and writing again has to give the same text, so no value or member order is
    // lost on the way.
    EXPECT_EQ(writeJson(doc), writeJson(parseJson(writeJson(doc))));
    auto const & root = doc.as<std::vector<JsonPair>>();
    auto const & info = jsonField(root, "asset_info").as<std::vector<JsonPair>>();
    EXPECT_EQ(jsonField(info, "id").as<std::string>(), "/People/Genesis%209/Veyrane/Anna.duf");
    auto const & img = jsonField(root, "image_library").as<std::vector<Any>>().at(0).as<std::vector<JsonPair>>();
    EXPECT_EQ(jsonField(img, "id").as<std::string>(), "VY-G9-Anna-Head");
    EXPECT_EQ(jsonField(img, "name").as<std::string>(), "VY-G9-Anna-Head");
    EXPECT_EQ(jsonField(img, "map_gamma").as<double>(), 0.0);
    auto const & map = jsonField(img, "map").as<std::vector<Any>>().at(0).as<std::vector<JsonPair>>();
    EXPECT_EQ(jsonField(map, "url").as<std::string>(), "/Runtime/Textures/Veyrane/Genesis9/Anna/Head.jpg");
    EXPECT_EQ(jsonField(map, "label").as<std::string>(), "VY-G9-Anna-Head");
    auto const & img2 = jsonField(root, "image_library").as<std::vector<Any>>().at(1).as<std::vector<JsonPair>>();
    auto const & map2 = jsonField(img2, "map").as<std::vector<Any>>().at(0).as<std::vector<JsonPair>>();
    EXPECT_EQ(jsonField(map2, "url").as<std::string>(),
              "/Runtime/Textures/Veyrane/Genesis9/A%20b%3Ac\\%C3%A9/Head.jpg");
    auto const & anim =
        jsonField(jsonField(root, "scene").as<std::vector<JsonPair>>(), "animations").as<std::vector<Any>>().at(0);
    auto const & a = anim.as<std::vector<JsonPair>>();
    EXPECT_EQ(jsonField(a, "url").as<std::string>(), "name://@selection#materials/Eye%20Left:?diffuse/image_file");
    // A key is a pair of the number 0 and the image's url; the url gets its leading slash and .jpg
    // from the setter.
    auto const & key = jsonField(a, "keys").as<std::vector<Any>>().at(0).as<std::vector<Any>>();
    EXPECT_EQ(key.at(0).as<double>(), 0.0);
    EXPECT_EQ(key.at(1).as<std::string>(), "/Runtime/Textures/Veyrane/Genesis9/Anna/Eyes.jpg");

    String8 const dir = testScratchDir("LibVy3Main");
    saveDufPreset(dir, "People/Genesis 9/Veyrane/Anna", lib, anims);
    ASSERT_TRUE(pathExists(dir + "People/Genesis 9/Veyrane/Anna.duf"));

    saveRawString(R"({"image_library":[
        {"id":"G9_Head_D_1","map":[{"url":"/h1.jpg"}]},
        {"id":"x_Arms_D_Legs_D_","map":[{"url":"/al.jpg"}]},
        {"id":"G9_Head_D_2","map":[{"url":"/h2.jpg"}]}]})",
                  dir + "base.duf", false);
    // An image belongs to a part when its id contains the part's name between _ and _D_. The last
    // match wins, so Head gives /h2.jpg, and one image can serve two parts, as for Arms and Legs.
    // Case matters: Body and the lower-case head find nothing and yield empty entries, which keeps
    // the result in step with the names asked for.
    EXPECT_EQ(dufDiffuseMapUrls(dir + "base.duf", {"Head", "Arms", "Legs", "Body", "head"}),
              (std::vector<String8>{"/h2.jpg", "/al.jpg", "/al.jpg", "", ""}));
    struct Bad
    {
        char const * text;
        char const * message;
    };
    Bad const bad[] = {
        {R"({"image_library":[{"id":"_Head_D_","map":[]}]})", "Daz material preset has an empty map list"},
        {R"({"image_library":[{"id":3}]})", "Any.as() incompatible type dereference"},
        {"[1]", "Any.ref() incompatible type dereference"},
        {R"({"images":[]})", "Daz material preset lacks the member"},
        {R"({"image_library":[{"id":"_Head_D_","map":[{"uri":"/x.jpg"}]}]})", "Daz material preset lacks the member"},
        {R"({"image_library":[{"id":"_Head_D_")", ""},
    };
    for (Bad const & b : bad) {
        saveRawString(b.text, dir + "bad.duf", false);
        // Whatever goes wrong inside, from broken JSON to a value of the wrong type, the error
        // that reaches the caller also says that the preset could not be read and names its path.
        VyException const e = caught([&] { dufDiffuseMapUrls(dir + "bad.duf", {"Head"}); });
        EXPECT_TRUE(mentions(e, b.message)) << e.englishMessage().as_utf8();
        EXPECT_TRUE(mentions(e, "Unable to read the Daz material preset")) << b.text;
        EXPECT_TRUE(mentions(e, dir + "bad.duf")) << b.text;
    }
    EXPECT_TRUE(dufDiffuseMapUrls(dir + "base.duf", {}).empty());
}

TEST(DazContentDirs, NoneOneSeveralAndOddValues)
{
    String8 const root = testScratchDir("LibVy3Main");
    // Only libC gets the figure's folder, so the search at the end has exactly one library to
    // find.
    for (char const * d : {"libA", "libB", "libC", "libC/data/DAZ 3D/Genesis 8/Female"})
        createPath(root + d + "/");
    // The registry is held in memory, so the result does not depend on what is installed on the
    // machine running the test.
    DazRegistryMap reg;
    EXPECT_TRUE(dazContentDirs(reg).empty());
    EXPECT_EQ(findDazContentDir("data/DAZ 3D/Genesis 8/Female/", reg), String8());

    String8 const s4 = "Software\\Daz\\Studio4", s6 = "Software\\Daz\\Studio6",
                  pb = "Software\\Daz\\Studio4PublicBuild";
    reg.keys[s4] = {{"NumContentDirs", uint32_t(1)}, {"ContentDir0", root + "libA"}};
    EXPECT_EQ(dazContentDirs(reg), (std::vector<String8>{toBackslashes(root + "libA/")}));

    // The count is 3 but ContentDir1 is absent; the gap is skipped and the reading goes on to
    // ContentDir2. A separator is appended even to a value that already ends in one, so libB/
    // comes back with two.
    reg.keys[s4] = {{"NumContentDirs", uint32_t(3)}, {"ContentDir0", root + "libA"}, {"ContentDir2", root + "libB/"}};
    reg.keys[s6] = {{"NumContentDirs", uint32_t(3)},
                    {"ContentDir0", root + "libC"},
                    {"ContentDir1", root + "libA"},
                    {"ContentDir2", root + "gone"}};
    reg.keys[pb] = {{"NumContentDirs", uint32_t(2)}, {"ContentDir0", root + "LIBA"}, {"ContentDir1", root + "libC"}};
    EXPECT_EQ(readDazContentDirs(s4, reg),
              (std::vector<String8>{toBackslashes(root + "libA/"), toBackslashes(root + "libB//")}));
    // Reading a single key does not look at the disk: the folder that does not exist is still
    // among the three.
    EXPECT_EQ(readDazContentDirs(s6, reg).size(), 3u);
    std::vector<String8> const all = dazContentDirs(reg);
    ASSERT_GE(all.size(), 3u);
    // The folders of the Studio4 key come first and in their own order. The total is only bounded
    // from below, so the tests rest on these first three.
    EXPECT_EQ(all[0], toBackslashes(root + "libA/"));
    EXPECT_EQ(all[1], toBackslashes(root + "libB//"));
    EXPECT_EQ(all[2], toBackslashes(root + "libC/"));
    for (String8 const & d : all) {
        EXPECT_EQ(d.as_utf8().find('/'), std::string::npos);
        EXPECT_EQ(d.as_utf8().back(), '\\');
    }
    // The list is searched for the library that holds the given folder, so libA and libB are
    // passed over although they come earlier.
    EXPECT_EQ(findDazContentDir("data/DAZ 3D/Genesis 8/Female/", reg), toBackslashes(root + "libC/"));

    // Odd values are skipped; the rest still count.
    reg.keys[s4] = {{"NumContentDirs", uint32_t(4)},
                    {"ContentDir0", DazRegistryMap::Other{}},
                    {"ContentDir1", String8(std::string(5000, 'x'))},
                    {"ContentDir2", uint32_t(7)},
                    {"ContentDir3", root + "libB"}};
    // A count of 101 is over the limit and the whole key is ignored, although its ContentDir0
    // names an existing folder.
    reg.keys[s6] = {{"NumContentDirs", uint32_t(101)}, {"ContentDir0", root + "libC"}};
    // The count has to be stored as a number; as the text "2" it makes this key contribute
    // nothing.
    reg.keys[pb] = {{"NumContentDirs", String8("2")}, {"ContentDir0", root + "libA"}};
    EXPECT_EQ(dazContentDirs(reg), (std::vector<String8>{toBackslashes(root + "libB/")}));
    // A count of 100 is still accepted, and indices run from 0 to 99, so the single folder at the
    // last index is found after 99 gaps.
    reg.keys[s6] = {{"NumContentDirs", uint32_t(100)}, {"ContentDir99", root + "libC"}};
    EXPECT_EQ(readDazContentDirs(s6, reg), (std::vector<String8>{toBackslashes(root + "libC/")}));
}
