/*
 * Builds a morph slider document in memory and writes it as JSON text. saveDsfMorph and
 * saveDsfMorphG9 fill a DsfMorphDoc with ids, urls, formulas and deltas, then hand it to saveDoc,
 * which streams it through writeDsfMorphDoc into the atomic saver. dazUrl encodes paths and ids
 * for use in urls, while Q escapes strings for JSON; these are separate steps, and a url passes
 * through both. dazUrlToPath goes the other way, for urls read from files.
 */
#include "daz/VyDsfMorph.hpp"

#include "core/VyException.hpp"
#include "io/VyFile.hpp"

#include <chrono>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>

namespace Vy {

namespace {
namespace VY_LOCAL {

char const hexDigits[] = "0123456789ABCDEF";

// A JSON string: the text between double quotes, with '"', '\' and control bytes escaped.
struct Q
{
    // Refers to the caller's string, so a Q must not outlive the statement that prints it;
    // temporaries such as morphId + "-1" last that long.
    String8 const & s;
};

std::ostream & operator<<(std::ostream & os, Q q)
{
    os << '"';
    for (char c : q.s.as_utf8()) {
        unsigned char const u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            os << '\\' << c;
        else if (u < 0x20)
            os << "\\u00" << hexDigits[u >> 4] << hexDigits[u & 15];
        else
            os << c;
    }
    return os << '"';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Makes six formulas: x, y, z for the first eye, then for the second. parentUrl must end in "#"
// because the eye name is appended directly to it. The pushed url reads the morph's own slider,
// with the id encoded by dazUrl: "VYMy Head" is referred to as "#VYMy%20Head".
std::vector<DsfFormula> eyeCentreFormulas(String8 const & parentUrl, String8 const & figureRef, String8 const & morphId,
                                          char const * const eyes[2], Vec3F const eyeOffsets[2])
{
    std::vector<DsfFormula> fs;
    for (int e = 0; e < 2; ++e)
        for (int a = 0; a < 3; ++a)
            fs.push_back(
                {String8(eyes[e]) + ":" + parentUrl + eyes[e] + "?center_point/" + String8(std::string(1, "xyz"[a])),
                 figureRef + ":#" + dazUrl(morphId) + "?value", eyeOffsets[e][size_t(a)]});
    return fs;
}

void saveDoc(String8 const & path, DsfMorphDoc const & doc)
{
    saveFileAtomic(
        path, [&](std::ostream & os) { writeDsfMorphDoc(os, doc); }, "Error writing Daz morph file");
}

}
}

String8 dazUrl(String8 const & path)
{
    std::string out;
    for (char c : path.as_utf8()) {
        unsigned char const u = static_cast<unsigned char>(c);
        // The percent sign is encoded too, so that decoding gives back the same text: "50% a"
        // becomes "50%25%20a". Non-ASCII text is encoded byte by byte, so a two-byte UTF-8
        // character yields two escapes.
        if (c == '\\')
            out += '/';
        else if (c == ' ' || c == '%' || c == '"' || c == '?' || u < 0x20 || u >= 0x7F) {
            out += '%';
            out += VY_LOCAL::hexDigits[u >> 4];
            out += VY_LOCAL::hexDigits[u & 15];
        } else
            out += c;
    }
    return out;
}

String8 dazUrlToPath(String8 const & url)
{
    std::string const & in = url.as_utf8();
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%20" the sign is at 1 and 1 + 2 < 4 holds,
        // while "a%2" gives 3 < 3 and is refused.
        int const hi = i + 2 < in.size() ? VY_LOCAL::hexValue(in[i + 1]) : -1;
        int const lo = i + 2 < in.size() ? VY_LOCAL::hexValue(in[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            throwVyException("Malformed percent escape in Daz url", url);
        out += char(hi * 16 + lo);
        i += 2;
    }
    // The check runs on the decoded text, so "%2E%2E" counts as ".." and an encoded slash still
    // separates pieces. The added slash puts the last piece through the same test and is not part
    // of the result.
    std::string piece;
    for (char c : out + "/") {
        if (c == '/' || c == '\\') {
            if (piece == "..")
                throwVyException("Daz url leaves the content library", url);
            piece.clear();
        } else
            piece += c;
    }
    return out;
}

std::ostream & writeDsfDelta(std::ostream & os, DsfDelta const & d)
{
    return os << "                        [ " << d.vertIdx << ", " << d.offset[0] << ", " << d.offset[1] << ", "
              << d.offset[2] << " ]";
}

void writeDsfMorphDoc(std::ostream & os, DsfMorphDoc const & doc)
{
    // The classic locale keeps decimal commas and digit grouping out of the numbers. These
    // settings stay on the stream, and writeDsfDelta relies on them; an offset of 0.00000004 is
    // written as 0.0000000.
    os.imbue(std::locale::classic());
    os << std::fixed << std::setprecision(7);
    os << "{\n"
          "    \"file_version\" : \"0.6.0.0\",\n"
          "    \"asset_info\" : {\n"
          "        \"id\" : "
       << VY_LOCAL::Q{doc.assetId}
       << ",\n"
          "        \"type\" : \"modifier\",\n"
          "        \"contributor\" : {\n"
          "            \"author\" : \"Veyrane\",\n"
          "            \"email\" : \"\",\n"
          "            \"website\" : \""
       << dazWebsite
       << "\"\n"
          "        },\n"
          "        \"revision\" : \"1.0\",\n"
          "        \"modified\" : "
       << VY_LOCAL::Q{doc.modified}
       << "\n"
          "    },\n"
          "    \"modifier_library\" : [\n"
          "        {\n"
          "            \"id\" : "
       << VY_LOCAL::Q{doc.morphId} << ",\n            \"name\" : " << VY_LOCAL::Q{doc.morphId}
       << ",\n            \"parent\" : " << VY_LOCAL::Q{doc.parent}
       << ",\n"
          "            \"presentation\" : {\n"
          "                \"type\" : \"Modifier/Shape\",\n"
          "                \"label\" : \"\",\n"
          "                \"description\" : \"\",\n"
          "                \"icon_large\" : \"\",\n"
          "                \"colors\" : [ [ 0.1568627, 0.1568627, 0.1568627 ], [ 1, 1, 1 ] ]\n"
          "            },\n"
          "            \"channel\" : {\n"
          "                \"id\" : \"value\",\n"
          "                \"type\" : \"float\",\n"
          "                \"name\" : \"Value\",\n"
          "                \"label\" : "
       << VY_LOCAL::Q{doc.label}
       << ",\n"
          "                \"value\" : 0,\n"
          "                \"min\" : 0,\n"
          "                \"max\" : 1,\n"
          "                \"clamped\" : true,\n"
          "                \"display_as_percent\" : true,\n"
          "                \"step_size\" : 0.01,\n"
          "                \"auto_follow\" : true\n"
          "            },\n"
          "            \"region\" : \"Head\",\n"
          "            \"group\" : "
       << VY_LOCAL::Q{doc.group} << ",\n            \"formulas\" : [\n";
    // The operations form a small stack program: push the slider value, push the constant,
    // multiply. With the slider at 0.5 and a value of 0.2 the product is 0.1.
    for (size_t i = 0; i < doc.formulas.size(); ++i) {
        DsfFormula const & f = doc.formulas[i];
        os << "                {\n"
              "                    \"output\" : "
           << VY_LOCAL::Q{f.output}
           << ",\n"
              "                    \"operations\" : [\n"
              "                        { \"op\" : \"push\", \"url\" : "
           << VY_LOCAL::Q{f.url}
           << " },\n"
              "                        { \"op\" : \"push\", \"val\" : "
           << f.value
           << " },\n"
              "                        { \"op\" : \"mult\" }\n"
              "                    ]\n"
              "                }"
           << (i + 1 < doc.formulas.size() ? ",\n" : "\n");
    }
    os << "            ],\n"
          "            \"morph\" : {\n"
          "                \"vertex_count\" : "
       << doc.vertexCount
       << ",\n"
          "                \"deltas\" : {\n"
          "                    \"count\" : "
       << doc.deltas.size()
       << ",\n"
          "                    \"values\" : [\n";
    // The separator goes before every delta but the first, since writeDsfDelta writes no line end.
    // With no deltas the list stays empty and is still valid JSON.
    for (size_t i = 0; i < doc.deltas.size(); ++i) {
        if (i > 0)
            os << ",\n";
        writeDsfDelta(os, doc.deltas[i]);
    }
    os << "\n"
          "                    ]\n"
          "                }\n"
          "            }\n"
          "        }\n"
          "    ],\n"
          "    \"scene\" : {\n"
          "        \"modifiers\" : [\n"
          "            {\n"
          "                \"id\" : "
       << VY_LOCAL::Q{doc.morphId + "-1"} << ",\n                \"url\" : " << VY_LOCAL::Q{"#" + dazUrl(doc.morphId)}
       << "\n"
          "            }\n"
          "        ]\n"
          "    }\n"
          "}";
}

String8 dsfTimeNow()
{
    using namespace std::chrono;
    // Whole seconds since the epoch are split into a date and the rest of the day: 90061 seconds
    // are one day plus 1:01:01, hence 1970-01-02T01:01:01Z.
    auto const now = floor<seconds>(system_clock::now());
    auto const day = floor<days>(now);
    year_month_day const ymd{day};
    hh_mm_ss const hms{now - day};
    std::ostringstream os;
    os.imbue(std::locale::classic());
    // setfill lasts, but setw applies to the next item alone and so is repeated before each number
    // that needs padding.
    os << std::setfill('0') << std::setw(4) << int(ymd.year()) << '-' << std::setw(2) << unsigned(ymd.month()) << '-'
       << std::setw(2) << unsigned(ymd.day()) << 'T' << std::setw(2) << hms.hours().count() << ':' << std::setw(2)
       << hms.minutes().count() << ':' << std::setw(2) << hms.seconds().count() << 'Z';
    return os.str();
}

void saveDsfMorph(String8 const & contentDir, String8 const & subFolder, String8 const & name,
                  String8 const & parentFile, String8 const & figureNode, uint64_t vertexCount,
                  std::vector<DsfDelta> const & deltas, String8 const & group, Vec3F const eyeOffsets[2])
{
    static char const * const eyes[2] = {"lEye", "rEye"};
    DsfMorphDoc doc;
    doc.morphId = "VY" + name;
    doc.assetId = "/" + dazUrl(subFolder + name) + ".dsf";
    // dazUrl leaves the final "#" of parentFile alone, so the node id can follow it directly.
    doc.parent = dazUrl(parentFile) + figureNode;
    doc.label = name;
    // The empty test comes first because group[0] needs a character; an empty group ends up as
    // "/".
    doc.group = (!group.empty() && group[0] == '/') ? group : "/" + group;
    doc.modified = dsfTimeNow();
    doc.vertexCount = vertexCount;
    doc.formulas = VY_LOCAL::eyeCentreFormulas(dazUrl(parentFile), figureNode, doc.morphId, eyes, eyeOffsets);
    doc.deltas = deltas;
    VY_LOCAL::saveDoc(contentDir + subFolder + name + ".dsf", doc);
}

void saveDsfMorphG9(String8 const & contentDir, String8 const & subFolder, String8 const & name,
                    String8 const & parentUrl, uint64_t vertexCount, std::vector<DsfDelta> const & deltas,
                    String8 const & group, Vec3F const eyeOffsets[2], Vec2F eyeScales)
{
    static char const * const eyes[2] = {"l_eye", "r_eye"};
    String8 const g9 = "/data/Daz%203D/Genesis%209/Base/Genesis9.dsf#";
    DsfMorphDoc doc;
    doc.morphId = "Veyrane_" + name;
    doc.assetId = "/" + dazUrl(subFolder + name) + ".dsf";
    doc.parent = parentUrl;
    doc.label = name;
    doc.group = group;
    doc.modified = dsfTimeNow();
    doc.vertexCount = vertexCount;
    // Sums of squares show whether any component is non-zero without opposite signs cancelling.
    // They are kept in double because a float such as 1e-30 would square to zero in single
    // precision.
    double offsetSq = 0, scaleSq = 0;
    for (int e = 0; e < 2; ++e)
        for (size_t a = 0; a < 3; ++a)
            offsetSq += double(eyeOffsets[e][a]) * double(eyeOffsets[e][a]);
    for (size_t e = 0; e < 2; ++e)
        scaleSq += double(eyeScales[e]) * double(eyeScales[e]);
    // Centre and scale formulas are decided separately, so the list can hold 0, 2, 6 or 8 entries.
    if (offsetSq > 0)
        doc.formulas = VY_LOCAL::eyeCentreFormulas(g9, "Genesis9", doc.morphId, eyes, eyeOffsets);
    if (scaleSq > 0)
        for (size_t e = 0; e < 2; ++e)
            doc.formulas.push_back({String8(eyes[e]) + ":" + g9 + eyes[e] + "?scale/general",
                                    "Genesis9:#" + dazUrl(doc.morphId) + "?value", eyeScales[e]});
    doc.deltas = deltas;
    VY_LOCAL::saveDoc(contentDir + subFolder + name + ".dsf", doc);
}

}
