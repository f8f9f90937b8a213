// VyVariant: a value of any copyable type behind a shared pointer, read and written
// through ref<T>(), which checks the held type at run time.
//
// Copies of a VyVariant share one value (the pointer is copied, not the value); clone()
// of the holder makes an independent copy. The variant itself does no locking: the
// evaluation graph (VyDepGraphMt) guarantees that one thread at a time writes a value
// and that readers run only after the writer has finished.
#ifndef VY_VARIANT_HPP
#define VY_VARIANT_HPP

#include "core/VyException.hpp"
#include "core/VyTypeName.hpp"

#include <memory>
#include <utility>

namespace Vy {

// The abstract holder: destroy, clone, and the held type's name.
struct PolyBase
{
    virtual ~PolyBase() = default;
    virtual std::shared_ptr<PolyBase> clone() const = 0;
    virtual String8 typeName() const = 0;
};

template<class T>
struct Poly : PolyBase
{
    T val;

    explicit Poly(T const & value) : val(value) {}
    explicit Poly(T && value) : val(std::move(value)) {}

    std::shared_ptr<PolyBase> clone() const override { return std::make_shared<Poly<T>>(val); }
    String8 typeName() const override { return typeNameOf<T>(); }
};

struct VyVariant
{
    std::shared_ptr<PolyBase> ptr; // may be empty

    VyVariant() = default;
    explicit VyVariant(std::shared_ptr<PolyBase> holder) : ptr(std::move(holder)) {}

    // A variant holding a new Poly<T> with a copy of the value.
    template<class T>
    static VyVariant make(T value)
    {
        return VyVariant(std::make_shared<Poly<T>>(std::move(value)));
    }

    bool empty() const { return !ptr; }

    // The held T. An empty variant raises "Variant NULL dereferenced as" (data: T's name);
    // a value of another type raises "Variant incompatible type dereference from/to"
    // (data: held type name, " / ", T's name).
    template<class T>
    T & ref()
    {
        return held<T>();
    }
    template<class T>
    T const & ref() const
    {
        return held<T>();
    }

private:
    template<class T>
    T & held() const
    {
        if (!ptr)
            throw VyException("Variant NULL dereferenced as", typeNameOf<T>());
        auto * const poly = dynamic_cast<Poly<T> *>(ptr.get());
        if (!poly)
            throw VyException("Variant incompatible type dereference from/to",
                              ptr->typeName() + " / " + typeNameOf<T>());
        return poly->val;
    }
};

}

#endif
