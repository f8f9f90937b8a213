// Any: a shared, type-erased value with typed access that checks the held type exactly.
// Copies of an Any share one holder, so a change made through ref() shows in all of them.

#ifndef VY_ANY_HPP
#define VY_ANY_HPP

#include "core/VyException.hpp"
#include "core/VyString.hpp"
#include "core/VyTypeName.hpp"

#include <concepts>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Vy {

struct AnyPolyBase
{
    std::type_info const & type; // of the held value, recorded when the holder is made

    explicit AnyPolyBase(std::type_info const & heldType) : type(heldType) {}
    virtual ~AnyPolyBase() = default;
};

template<class T>
struct AnyPoly : AnyPolyBase
{
    T val;

    template<class U>
    explicit AnyPoly(U && value) : AnyPolyBase(typeid(T)), val(std::forward<U>(value))
    {}
};

class Any
{
public:
    Any() = default;

    // Holds a copy of the value, with its decayed type.
    template<class T>
    requires(!std::same_as<std::remove_cvref_t<T>, Any> && !std::is_convertible_v<T, char const *>) Any(T && value)
        : m_holder(std::make_shared<AnyPoly<std::decay_t<T>>>(std::forward<T>(value)))
    {}
    // A C string is held as std::string, the text type of JSON trees.
    Any(char const * text) : Any(std::string{text ? text : ""}) {}

    bool empty() const { return !m_holder; }

    // Whether the held value is exactly a T. An empty Any raises.
    template<class T>
    bool is() const
    {
        if (!m_holder)
            throw VyException("Any.is() null dereference", typeNameOf<T>());
        return m_holder->type == typeid(T);
    }

    template<class T>
    T const & as() const
    {
        return held<T>("Any.as() null dereference", "Any.as() incompatible type dereference");
    }

    template<class T>
    T & ref()
    {
        return held<T>("Any.ref() null dereference", "Any.ref() incompatible type dereference");
    }

    // The held value's type name; "nullptr" when empty.
    String8 typeName() const { return m_holder ? Vy::typeName(m_holder->type) : String8{"nullptr"}; }

private:
    std::shared_ptr<AnyPolyBase> m_holder;

    template<class T>
    T & held(char const * nullMsg, char const * typeMsg) const
    {
        if (!m_holder)
            throw VyException(nullMsg, typeNameOf<T>());
        if (m_holder->type != typeid(T))
            throw VyException(typeMsg, typeName() + "->" + typeNameOf<T>());
        return static_cast<AnyPoly<T> &>(*m_holder).val;
    }
};

}

#endif
