/*
 * A linear search that stops at the first match, and a prefix copy that asserts its length instead
 * of clamping it.
 */
#include "core/VyStdExtensions.hpp"
#include "core/VyException.hpp"

#include <cmath>
#include <numeric>

namespace Vy {

bool containsString(std::vector<String8> const & list, String8 const & text)
{
    for (String8 const & str : list)
        if (str == text)
            return true;
    return false;
}

std::u32string headU32(std::u32string const & text, size_t n)
{
    VY_ASSERT(n <= text.size());
    return text.substr(0, n);
}

}
