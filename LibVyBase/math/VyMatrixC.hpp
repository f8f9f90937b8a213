// Fixed-size matrices held by value. Row-major: element (r, c) is m[r*C + c].
// Column vectors are the one-column instances and are indexed by one index.
// A box (axis-aligned bounds) is a Mat<T,D,2>: row d holds the lower and the upper
// bound of axis d, so column 0 is the minimum corner and column 1 the maximum corner.
#ifndef VY_MATRIX_C_HPP
#define VY_MATRIX_C_HPP

#include "io/VyRecord.hpp"

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <ostream>
#include <vector>

namespace Vy {

template<class T, size_t R, size_t C>
struct Mat
{
    static_assert(R > 0 && C > 0);

    // The one member: the elements row by row. Serialisation and reflection use it directly.
    std::array<T, R * C> m;

    using ValueType = T;
    static constexpr size_t numRows = R;
    static constexpr size_t numCols = C;
    static constexpr size_t numElems = R * C;

    // All elements zero.
    constexpr Mat() : m{} {}

    // Every element equal to the value.
    constexpr explicit Mat(T value) { m.fill(value); }

    // All R*C elements in row order.
    template<class... Ts>
    requires(sizeof...(Ts) == R * C && R * C > 1 && (std::convertible_to<Ts, T> && ...)) constexpr Mat(Ts... values)
        : m{{static_cast<T>(values)...}}
    {}

    constexpr explicit Mat(std::array<T, R * C> const & elems) : m(elems) {}

    static constexpr Mat identity() requires(R == C)
    {
        Mat ret;
        for (size_t i = 0; i < R; ++i)
            ret.m[i * C + i] = T(1);
        return ret;
    }

    // Flat index in row order; for a column vector, the element index.
    constexpr T & operator[](size_t i) { return m[i]; }
    constexpr T const & operator[](size_t i) const { return m[i]; }
    constexpr T & rc(size_t r, size_t c) { return m[r * C + c]; }
    constexpr T const & rc(size_t r, size_t c) const { return m[r * C + c]; }

    constexpr bool operator==(Mat const &) const = default;

    constexpr Mat & operator+=(Mat const & rhs)
    {
        for (size_t i = 0; i < R * C; ++i)
            m[i] += rhs.m[i];
        return *this;
    }
    constexpr Mat & operator-=(Mat const & rhs)
    {
        for (size_t i = 0; i < R * C; ++i)
            m[i] -= rhs.m[i];
        return *this;
    }
    constexpr Mat & operator*=(T s)
    {
        for (T & e : m)
            e *= s;
        return *this;
    }
    constexpr Mat & operator/=(T s)
    {
        for (T & e : m)
            e /= s;
        return *this;
    }

    friend constexpr Mat operator+(Mat lhs, Mat const & rhs) { return lhs += rhs; }
    friend constexpr Mat operator-(Mat lhs, Mat const & rhs) { return lhs -= rhs; }
    friend constexpr Mat operator*(Mat lhs, T s) { return lhs *= s; }
    friend constexpr Mat operator*(T s, Mat rhs) { return rhs *= s; }
    friend constexpr Mat operator/(Mat lhs, T s) { return lhs /= s; }
    constexpr Mat operator-() const
    {
        Mat ret;
        for (size_t i = 0; i < R * C; ++i)
            ret.m[i] = -m[i];
        return ret;
    }

    // Sum of the squares of the elements, and its root.
    constexpr T sqrLen() const
    {
        T acc(0);
        for (T const & e : m)
            acc += e * e;
        return acc;
    }
    T len() const { return std::sqrt(sqrLen()); }

    constexpr T sum() const
    {
        T acc(0);
        for (T const & e : m)
            acc += e;
        return acc;
    }

    constexpr Mat<T, C, R> transpose() const
    {
        Mat<T, C, R> ret;
        for (size_t r = 0; r < R; ++r)
            for (size_t c = 0; c < C; ++c)
                ret.m[c * R + r] = m[r * C + c];
        return ret;
    }

    // Element-wise conversion to another element type (static_cast of each element).
    template<class U>
    constexpr Mat<U, R, C> cast() const
    {
        Mat<U, R, C> ret;
        for (size_t i = 0; i < R * C; ++i)
            ret.m[i] = static_cast<U>(m[i]);
        return ret;
    }
};

// A matrix is a record of one member, its element array.
template<class T, size_t R, size_t C>
auto vyRecordFields(Mat<T, R, C> const *)
{
    VY_RECORD_FIELDS(m)
}

// Matrix product: each element the sum over k, in increasing k, of lhs(r,k) * rhs(k,c).
template<class T, size_t R, size_t K, size_t C>
constexpr Mat<T, R, C> operator*(Mat<T, R, K> const & lhs, Mat<T, K, C> const & rhs)
{
    Mat<T, R, C> ret;
    for (size_t r = 0; r < R; ++r)
        for (size_t c = 0; c < C; ++c) {
            T acc(0);
            for (size_t k = 0; k < K; ++k)
                acc += lhs.m[r * K + k] * rhs.m[k * C + c];
            ret.m[r * C + c] = acc;
        }
    return ret;
}

template<class T, size_t R, size_t C>
constexpr Mat<T, R, C> mulElem(Mat<T, R, C> const & lhs, Mat<T, R, C> const & rhs)
{
    Mat<T, R, C> ret;
    for (size_t i = 0; i < R * C; ++i)
        ret.m[i] = lhs.m[i] * rhs.m[i];
    return ret;
}

template<class T, size_t R, size_t C>
constexpr T dot(Mat<T, R, C> const & lhs, Mat<T, R, C> const & rhs)
{
    T acc(0);
    for (size_t i = 0; i < R * C; ++i)
        acc += lhs.m[i] * rhs.m[i];
    return acc;
}

template<class T>
constexpr Mat<T, 3, 1> cross(Mat<T, 3, 1> const & a, Mat<T, 3, 1> const & b)
{
    return Mat<T, 3, 1>(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

// Column c of a matrix, row r of a matrix.
template<class T, size_t R, size_t C>
constexpr Mat<T, R, 1> colOf(Mat<T, R, C> const & mat, size_t c)
{
    Mat<T, R, 1> ret;
    for (size_t r = 0; r < R; ++r)
        ret.m[r] = mat.m[r * C + c];
    return ret;
}
template<class T, size_t R, size_t C>
constexpr Mat<T, 1, C> rowOf(Mat<T, R, C> const & mat, size_t r)
{
    Mat<T, 1, C> ret;
    for (size_t c = 0; c < C; ++c)
        ret.m[c] = mat.m[r * C + c];
    return ret;
}

using Vec2F = Mat<float, 2, 1>;
using Vec3F = Mat<float, 3, 1>;
using Vec4F = Mat<float, 4, 1>;
using Vec2D = Mat<double, 2, 1>;
using Vec3D = Mat<double, 3, 1>;
using Vec4D = Mat<double, 4, 1>;
using Vec2I = Mat<int, 2, 1>;
using Vec3I = Mat<int, 3, 1>;
using Vec2UI = Mat<unsigned, 2, 1>;
using Vec3UI = Mat<unsigned, 3, 1>;
using Vec4UI = Mat<unsigned, 4, 1>;
using Mat22F = Mat<float, 2, 2>;
using Mat22D = Mat<double, 2, 2>;
using Mat33F = Mat<float, 3, 3>;
using Mat33D = Mat<double, 3, 3>;
using Mat44F = Mat<float, 4, 4>;
using Mat44D = Mat<double, 4, 4>;

// The bounding box of a point list: per axis (row) the smallest coordinate (column 0)
// and the largest (column 1). A point with a coordinate that is not finite (NaN or
// infinite) is left out whole: one damaged vertex must neither stretch the box nor make
// it NaN. No finite point gives, on every axis, the largest finite float as minimum and
// its negative as maximum (an empty box, which boundsUnion leaves out).
Mat<float, 2, 2> pointBounds(std::vector<Vec2F> const & points);
Mat<float, 3, 2> pointBounds(std::vector<Vec3F> const & points);

// The box holding both boxes (as pointBounds gives them).
Mat<float, 3, 2> boundsUnion(Mat<float, 3, 2> const & a, Mat<float, 3, 2> const & b);

// Text form "[e0,e1,...]" in row order (rows separated by ";" for matrices), written
// with fixed notation, right alignment, explicit sign and precision 6; the stream's
// flags and precision are restored afterwards. A Vec2UI of 640 by 480 gives [640,480].
template<class T, size_t R, size_t C>
std::ostream & operator<<(std::ostream & os, Mat<T, R, C> const & mat)
{
    std::ios_base::fmtflags const oldFlags = os.flags();
    std::streamsize const oldPrecision = os.precision();
    os.flags(std::ios_base::fixed | std::ios_base::right | std::ios_base::showpos);
    os.precision(6);
    os << "[";
    for (size_t r = 0; r < R; ++r) {
        if (r > 0)
            os << (C > 1 ? ";" : ",");
        for (size_t c = 0; c < C; ++c) {
            if (c > 0)
                os << ",";
            os << mat.m[r * C + c];
        }
    }
    os << "]";
    os.flags(oldFlags);
    os.precision(oldPrecision);
    return os;
}

}

#endif
