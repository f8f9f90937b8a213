// ComRef<T>: an owned reference to a COM interface. Copies add a reference, the destructor
// and reset() release it. Dereferencing an empty reference is an internal error, so a
// resource whose creation failed is never used.
#ifndef VY_COM_REF_HPP
#define VY_COM_REF_HPP

#include "core/VyException.hpp"

#include <utility>

namespace Vy {

template<class T>
class ComRef
{
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(ComRef const & rhs) : m_ptr(rhs.m_ptr)
    {
        if (m_ptr)
            m_ptr->AddRef();
    }
    ComRef(ComRef && rhs) noexcept : m_ptr(std::exchange(rhs.m_ptr, nullptr)) {}
    ComRef & operator=(ComRef rhs) noexcept
    {
        std::swap(m_ptr, rhs.m_ptr);
        return *this;
    }

    T * get() const { return m_ptr; }
    T * operator->() const
    {
        VY_ASSERT_M(m_ptr != nullptr, "use of an absent Direct3D resource");
        return m_ptr;
    }
    explicit operator bool() const { return m_ptr != nullptr; }
    bool operator==(ComRef const & rhs) const { return m_ptr == rhs.m_ptr; }
    // Releases the held reference and returns the slot for a creation call to fill.
    T ** put()
    {
        reset();
        return &m_ptr;
    }
    void reset()
    {
        if (m_ptr)
            std::exchange(m_ptr, nullptr)->Release();
    }

private:
    T * m_ptr = nullptr;
};

}

#endif
