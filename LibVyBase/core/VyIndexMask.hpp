// Keep masks and index maps: filtering a list by one bit per entry, and the renumbering
// that such a filter implies.
#ifndef VY_INDEX_MASK_HPP
#define VY_INDEX_MASK_HPP

#include "core/VyException.hpp"

#include <cstdint>
#include <limits>
#include <vector>

namespace Vy {

// The index-map entry of a dropped entry.
inline constexpr uint32_t removedIndex = std::numeric_limits<uint32_t>::max();

// The kept entries in order; the mask must have one bit per entry (internal check).
template<class T>
std::vector<T> selectByMask(std::vector<T> const & list, std::vector<bool> const & keep)
{
    VY_ASSERT_M(list.size() == keep.size(), "mask length differs from list length");
    std::vector<T> ret;
    for (size_t i = 0; i < list.size(); ++i)
        if (keep[i])
            ret.push_back(list[i]);
    return ret;
}

// Per old index: the new index of a kept entry (0, 1, 2, ... in order) or removedIndex.
inline std::vector<uint32_t> maskToIndexMap(std::vector<bool> const & keep)
{
    std::vector<uint32_t> ret(keep.size(), removedIndex);
    uint32_t next = 0;
    for (size_t i = 0; i < keep.size(); ++i)
        if (keep[i])
            ret[i] = next++;
    return ret;
}

}

#endif
