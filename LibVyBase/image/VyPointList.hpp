// Point-list files: named 2D points in image pixel coordinates, one per line as a name
// and two numbers separated by blanks ("NoseTip 312.5 270"). A name with blanks is
// written in double quotes; lines beginning with '#' are comments.
#ifndef VY_POINT_LIST_HPP
#define VY_POINT_LIST_HPP

#include "core/VyString.hpp"
#include "math/VyMatrixC.hpp"

#include <vector>

namespace Vy {

struct NamedPoint
{
    String8 name;
    Vec2F pos;

    bool operator==(NamedPoint const &) const = default;
};

// The points in file order. Tolerant: a line without exactly three fields, or with a
// number that cannot be read, is reported as a warning in the log and left out. A file
// that cannot be read raises.
std::vector<NamedPoint> loadPointList(String8 const & path);

}

#endif
