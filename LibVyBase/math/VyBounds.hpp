// Bounds of lists of numbers.
#ifndef VY_BOUNDS_HPP
#define VY_BOUNDS_HPP

#include "core/VyException.hpp"
#include "math/VyMatrixC.hpp"

#include <vector>

namespace Vy {

// The smallest and the largest entry as a one-axis box (lower, upper); the list must
// not be empty (internal check).
template<class T>
Mat<T, 1, 2> listBounds(std::vector<T> const & list)
{
    VY_ASSERT_M(!list.empty(), "bounds of an empty list");
    Mat<T, 1, 2> ret(list[0], list[0]);
    for (T const & v : list) {
        if (v < ret[0])
            ret[0] = v;
        if (v > ret[1])
            ret[1] = v;
    }
    return ret;
}

}

#endif
