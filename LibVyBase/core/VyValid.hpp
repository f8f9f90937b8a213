// A value with an invalid state: the largest value of its type.
#ifndef VY_VALID_HPP
#define VY_VALID_HPP

#include "core/VyException.hpp"

#include <limits>
#include <type_traits>
#include <utility>

namespace Vy {

// Default-made invalid. Reading an invalid value is an internal error; comparing
// is always allowed, so a result can be tested against Valid<T>{} or invalidValue().
template<class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) struct Valid
{
    // All ones for unsigned integers, the largest finite value for floating point.
    static constexpr T invalidValue() { return std::numeric_limits<T>::max(); }

    T m_val = invalidValue();

    Valid() = default;
    Valid(T val) : m_val(val) {}
    Valid & operator=(T val)
    {
        m_val = val;
        return *this;
    }

    bool valid() const { return m_val != invalidValue(); }
    void invalidate() { m_val = invalidValue(); }

    T val() const
    {
        VY_ASSERT(valid());
        return m_val;
    }
    operator T() const { return val(); }

    bool operator==(Valid const & rhs) const { return m_val == rhs.m_val; }
    // Any arithmetic right-hand side compares exactly (no ambiguity with the conversion).
    template<class U>
    requires(std::is_arithmetic_v<U> && !std::is_same_v<U, bool>) bool operator==(U rhs) const
    {
        if constexpr (std::is_integral_v<T> && std::is_integral_v<U>)
            return std::cmp_equal(m_val, rhs);
        else
            return m_val == rhs;
    }
};

}

#endif
