// Small generic helpers over standard containers.
#ifndef VY_STD_EXTENSIONS_HPP
#define VY_STD_EXTENSIONS_HPP

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace Vy {

struct String8;

// The given member of every record, in the records' order.
template<class Rec, class Member>
std::vector<Member> collectMember(std::vector<Rec> const & recs, Member Rec::*member)
{
    std::vector<Member> ret;
    ret.reserve(recs.size());
    for (Rec const & rec : recs)
        ret.push_back(rec.*member);
    return ret;
}

// True when some element equals the text byte for byte.
bool containsString(std::vector<String8> const & list, String8 const & text);

// A copy of the first min(n, size) elements.
template<class T>
std::vector<T> cHead(std::vector<T> const & list, size_t n)
{
    return std::vector<T>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(n, list.size())));
}

// The first n code points; n greater than the length is an internal error.
std::u32string headU32(std::u32string const & text, size_t n);

}

#endif
