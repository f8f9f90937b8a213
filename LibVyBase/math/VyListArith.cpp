/*
 * Plain loops over lists of numbers and small vectors. The operations that return a list reserve
 * its full length first and leave their inputs alone, while +=, mulInPlace and addScaled write
 * into the caller's list. Where two lists meet, their lengths are checked before any entry is
 * read, so the loops can index both by one counter.
 */
#include "math/VyListArith.hpp"
#include "core/VyException.hpp"

#include <cmath>
#include <numeric>

namespace Vy {


// ---- Element-wise list operations ----

std::vector<double> operator+(std::vector<double> const & lhs, std::vector<double> const & rhs)
{
    VY_ASSERT(lhs.size() == rhs.size());
    std::vector<double> ret;
    ret.reserve(lhs.size());
    for (size_t i = 0; i < lhs.size(); ++i)
        ret.push_back(lhs[i] + rhs[i]);
    return ret;
}

namespace {
namespace VY_LOCAL {

// Shared by both subtraction operators, so the length check and the loop exist once for numbers
// and for vectors.
template<class T>
std::vector<T> listDifference(std::vector<T> const & lhs, std::vector<T> const & rhs)
{
    VY_ASSERT(lhs.size() == rhs.size());
    std::vector<T> ret;
    ret.reserve(lhs.size());
    for (size_t i = 0; i < lhs.size(); ++i)
        ret.push_back(lhs[i] - rhs[i]);
    return ret;
}

}
}

std::vector<double> operator-(std::vector<double> const & lhs, std::vector<double> const & rhs)
{
    return VY_LOCAL::listDifference(lhs, rhs);
}

std::vector<Vec3F> operator-(std::vector<Vec3F> const & lhs, std::vector<Vec3F> const & rhs)
{
    return VY_LOCAL::listDifference(lhs, rhs);
}

std::vector<double> operator*(std::vector<double> const & list, double scalar)
{
    std::vector<double> ret;
    ret.reserve(list.size());
    for (double v : list)
        ret.push_back(v * scalar);
    return ret;
}

// Each entry is read before it is written, so adding a list to itself doubles it. Returns lhs so
// that calls can be chained.
std::vector<double> & operator+=(std::vector<double> & lhs, std::vector<double> const & rhs)
{
    VY_ASSERT(lhs.size() == rhs.size());
    for (size_t i = 0; i < lhs.size(); ++i)
        lhs[i] += rhs[i];
    return lhs;
}

void mulInPlace(std::vector<float> & list, float scalar)
{
    for (float & v : list)
        v *= scalar;
}

void addScaled(std::vector<Vec3F> const & in, float scalar, std::vector<Vec3F> & acc)
{
    VY_ASSERT(in.size() == acc.size());
    for (size_t i = 0; i < in.size(); ++i)
        acc[i] += in[i] * scalar;
}

// Offset (4, 4, 4) turns triangle (0, 1, 2) into (4, 5, 6), as needed when its vertices are
// appended after four others. The sums are unsigned and wrap around on overflow.
std::vector<Vec3UI> offsetVec3I(std::vector<Vec3UI> const & list, Vec3UI offset)
{
    std::vector<Vec3UI> ret;
    ret.reserve(list.size());
    for (Vec3UI const & v : list)
        ret.push_back(v + offset);
    return ret;
}

std::vector<double> absValues(std::vector<double> const & list)
{
    std::vector<double> ret;
    ret.reserve(list.size());
    for (double v : list)
        ret.push_back(std::fabs(v));
    return ret;
}

std::vector<double> squares(std::vector<double> const & list)
{
    std::vector<double> ret;
    ret.reserve(list.size());
    for (double v : list)
        ret.push_back(v * v);
    return ret;
}

size_t argmax(std::vector<double> const & list)
{
    VY_ASSERT(!list.empty());
    size_t best = 0;
    // The strict comparison keeps the earliest of equal entries: {3, 7, 7} gives 1.
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i] > list[best])
            best = i;
    return best;
}

std::vector<size_t> sortInds(std::vector<double> const & list)
{
    // Only the indices move, the list itself stays as it is: {3.0, 1.0, 2.0} gives {1, 2, 0}.
    std::vector<size_t> inds(list.size());
    std::iota(inds.begin(), inds.end(), size_t(0));
    // Not-a-number entries sort last, so the order stays a strict weak ordering.
    std::sort(inds.begin(), inds.end(), [&list](size_t a, size_t b) {
        bool const nanA = std::isnan(list[a]), nanB = std::isnan(list[b]);
        // True just when b alone is not-a-number; two such entries compare as equal.
        if (nanA || nanB)
            return !nanA && nanB;
        return list[a] < list[b];
    });
    return inds;
}

double sumSqr(std::vector<double> const & list)
{
    double acc = 0.0;
    for (double v : list)
        acc += v * v;
    return acc;
}

double sumSqr(std::vector<float> const & list)
{
    double acc = 0.0;
    for (float v : list) {
        // Widened before squaring, since the square of a large float such as 1e20 would overflow
        // to infinity in single precision.
        double const d = v;
        acc += d * d;
    }
    return acc;
}

Vec3D meanPoint(std::vector<Vec3D> const & points)
{
    VY_ASSERT(!points.empty());
    Vec3D acc;
    for (Vec3D const & p : points)
        acc += p;
    return acc * (1.0 / static_cast<double>(points.size()));
}

}
