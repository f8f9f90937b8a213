// Joining grids held as images: Img<T> of any element type (grids of panes among them),
// width = columns, height = rows, elements row by row.
#ifndef VY_IMG_GRID_HPP
#define VY_IMG_GRID_HPP

#include "image/VyImage.hpp"

#include <vector>

namespace Vy {

// b to the right of a. An empty grid gives the other; otherwise the heights must agree
// (an internal error).
template<class T>
Img<T> imgJoinRight(Img<T> const & a, Img<T> const & b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    VY_ASSERT_M(a.height() == b.height(), "imgJoinRight: heights differ");
    std::vector<T> data;
    data.reserve(a.numPixels() + b.numPixels());
    for (size_t yy = 0; yy < a.height(); ++yy) {
        data.insert(data.end(), a.rowPtr(yy), a.rowPtr(yy) + a.width());
        data.insert(data.end(), b.rowPtr(yy), b.rowPtr(yy) + b.width());
    }
    return Img<T>(a.width() + b.width(), a.height(), std::move(data));
}

// b below a. An empty grid gives the other; otherwise the widths must agree.
template<class T>
Img<T> imgJoinBelow(Img<T> const & a, Img<T> const & b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    VY_ASSERT_M(a.width() == b.width(), "imgJoinBelow: widths differ");
    std::vector<T> data = a.m_data;
    data.insert(data.end(), b.m_data.begin(), b.m_data.end());
    return Img<T>(a.width(), a.height() + b.height(), std::move(data));
}

// The grids top to bottom in list order; every width must equal the first grid's
// (empty grids included); an empty list gives an empty grid.
template<class T>
Img<T> imgStack(std::vector<Img<T>> const & grids)
{
    if (grids.empty())
        return Img<T>();
    unsigned const width = grids.front().width();
    unsigned height = 0;
    std::vector<T> data;
    for (Img<T> const & grid : grids) {
        VY_ASSERT_M(grid.width() == width, "imgStack: widths differ");
        height += grid.height();
        data.insert(data.end(), grid.m_data.begin(), grid.m_data.end());
    }
    return Img<T>(width, height, std::move(data));
}

}

#endif
