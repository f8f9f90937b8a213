/*
 * Answers questions about a Genesis generation from two fixed tables: genRows for the texts and
 * name parts, and a map inside dazBodyParts for the colour-map parts. The name functions join a
 * row's suffix to the sex word, and dazExportTicks follows from the length of the part list. An
 * unknown generation is handled in different ways: genRow fails an assertion, dazBodyParts raises
 * std::out_of_range, and dazFigureDir still returns a text.
 */
#include "daz/VyDazTables.hpp"

#include "core/VyException.hpp"

#include <map>
#include <ostream>
#include <stdexcept>

namespace Vy {

namespace {
namespace VY_LOCAL {

// File and node suffixes are separate because Genesis 2 differs: its file base is "Genesis2Female"
// but its node is "GenesisFemale". Genesis 8.1 shares the family folder of Genesis 8.
struct GenRow
{
    DazGenesisVer ver;
    char const * text;
    char const * family;
    char const * fileSuffix;
    char const * nodeSuffix;
};

GenRow const genRows[] = {
    {DazGenesisVer::g1, "1", "Genesis", "", ""},           {DazGenesisVer::g2, "2", "Genesis 2", "2", ""},
    {DazGenesisVer::g3, "3", "Genesis 3", "3", "3"},       {DazGenesisVer::g8, "8", "Genesis 8", "8", "8"},
    {DazGenesisVer::g81, "81", "Genesis 8", "8_1", "8_1"}, {DazGenesisVer::g9, "9", "", "9", "9"},
};

GenRow const & genRow(DazGenesisVer ver)
{
    for (GenRow const & r : genRows)
        if (r.ver == ver)
            return r;
    failAssertion("VyStdExtensions", 0, "unknown Genesis generation");
}

String8 sexWord(DazGenesisVer ver, bool female)
{
    if (ver == DazGenesisVer::g1)
        return "";
    return female ? "Female" : "Male";
}

}
}

std::ostream & operator<<(std::ostream & os, DazGenesisVer ver) { return os << VY_LOCAL::genRow(ver).text; }

String8 toStr(DazGenesisVer ver) { return VY_LOCAL::genRow(ver).text; }

String8 dazFigureDir(DazGenesisVer ver, bool female)
{
    // Searches the rows directly instead of calling genRow, so an unknown value leaves the family
    // empty rather than failing. Genesis 8.1 female gives "data/DAZ 3D/Genesis 8/Female 8_1/".
    String8 family;
    for (VY_LOCAL::GenRow const & r : VY_LOCAL::genRows)
        if (r.ver == ver && ver != DazGenesisVer::g9)
            family = r.family;
    String8 sex = ver == DazGenesisVer::g1 ? String8("Base") : String8(female ? "Female" : "Male");
    if (ver == DazGenesisVer::g81)
        sex += String8(" 8_1");
    return "data/DAZ 3D/" + family + "/" + sex + "/";
}

std::vector<String8> dazBodyParts(DazGenesisVer ver)
{
    static std::map<DazGenesisVer, std::vector<String8>> const parts{
        {DazGenesisVer::g1, {"limbs", "torso"}},
        {DazGenesisVer::g2, {"limbs", "torso"}},
        {DazGenesisVer::g3, {"arms", "legs", "torso"}},
        {DazGenesisVer::g8, {"arms", "legs", "torso"}},
        {DazGenesisVer::g81, {"arms", "body", "head", "legs"}},
    };
    auto const it = parts.find(ver);
    if (it == parts.end())
        throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

String8 dazFigureFileBase(DazGenesisVer ver, bool female)
{
    return String8("Genesis") + VY_LOCAL::genRow(ver).fileSuffix + VY_LOCAL::sexWord(ver, female);
}

String8 dazFigureNode(DazGenesisVer ver, bool female)
{
    return String8("Genesis") + VY_LOCAL::genRow(ver).nodeSuffix + VY_LOCAL::sexWord(ver, female);
}

// Genesis 8 gives 2 + 3 = 5 and Genesis 8.1 gives 2 + 4 = 6; Genesis 9 raises through
// dazBodyParts.
uint64_t dazExportTicks(DazGenesisVer ver) { return 2 + dazBodyParts(ver).size(); }

ImgFileFormat imgFileFormatById(int32_t id)
{
    for (ImgFileFormat const & f : imgFileFormats())
        if (f.id == id)
            return f;
    failAssertion("VyStdExtensions", 0, "unknown image format id");
}

}
