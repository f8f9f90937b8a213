/*
 * Reads named points line by line: a line is split into fields, both coordinates are parsed as
 * floats, and a failure at either step is logged and skips just that line.
 */
#include "image/VyPointList.hpp"

#include "core/VyNumberText.hpp"
#include "core/VyOut.hpp"
#include "core/VyParse.hpp"
#include "io/VyFile.hpp"

#include <sstream>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Reads one float from the start of the field (later characters are ignored); warns
// and returns false when there is none.
bool readCoord(String8 const & pointName, String8 const & field, float & val)
{
    std::istringstream iss = classicIStream(field.m_str);
    // Extraction stops at the first character that cannot continue a number, so "312.5;" gives
    // 312.5; a value too large for float fails.
    iss >> val;
    if (!iss.fail())
        return true;
    outStreams << outEndl << "WARNING invalid number for point " << pointName << ": " << field;
    return false;
}

}
}

std::vector<NamedPoint> loadPointList(String8 const & path)
{
    std::vector<NamedPoint> ret;
    for (String8 const & line : splitLines(loadRawString(path), '#')) {
        std::vector<String8> const fields = tokenize(line);
        if (fields.size() != 3) {
            outStreams << outEndl << "WARNING invalid line ignored: " << line;
            continue;
        }
        NamedPoint point{fields[0], Vec2F()};
        // Both reads run before the test, so two bad numbers give two warnings.
        bool const xRead = VY_LOCAL::readCoord(point.name, fields[1], point.pos[0]);
        bool const yRead = VY_LOCAL::readCoord(point.name, fields[2], point.pos[1]);
        if (xRead && yRead)
            ret.push_back(point);
    }
    return ret;
}

}
