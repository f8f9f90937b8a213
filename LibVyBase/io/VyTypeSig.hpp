// Type signatures: a 64-bit number computed from the structure of a type (its
// primitive kinds, containers, array lengths and member order), never from names.
// Every binary message starts with the signature of its value's type, so a reader
// can refuse bytes written for another layout before decoding any of them.
#ifndef VY_TYPE_SIG_HPP
#define VY_TYPE_SIG_HPP

#include "io/VyRecord.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

// Kind ids: a primitive's signature is its kind id itself.
inline constexpr uint64_t typeSigBool = 0xcf7ece5faea76f77ULL;
inline constexpr uint64_t typeSigU8 = 0x5e92c9783665a77aULL; // also the byte of byte lists
inline constexpr uint64_t typeSigU32 = 0x10609b64ee938647ULL;
inline constexpr uint64_t typeSigU64 = 0x502b9eb2981463c0ULL; // also sizes and counters
inline constexpr uint64_t typeSigF32 = 0x2692a71030495b97ULL;
inline constexpr uint64_t typeSigF64 = 0x75629296874859d5ULL;
inline constexpr uint64_t typeSigString8 = 0x8ef74e84679ad006ULL;
inline constexpr uint64_t typeSigListKind = 0xc9d2b190616b768aULL;
inline constexpr uint64_t typeSigArrayKind = 0x7da6df3e1c1bf4bbULL;

inline constexpr uint64_t typeSigSeed = 0x0b779664ac6c80e1ULL;

// MurmurHash64A as published (multiplier 0xc6a4a7935bd1e995, shift 47).
uint64_t murmurHash64A(void const * key, int32_t len, uint64_t seed);

// The ids laid out as 8 little-endian bytes each, hashed with typeSigSeed.
uint64_t typeSigOfIds(std::vector<uint64_t> const & ids);

// The signature of T:
//   primitive              its kind id
//   list of E              H(sig E, list kind)
//   fixed array of N E     H(sig E, N, array kind)
//   record                 H(sig of each member, in order)
template<class T>
uint64_t typeSig()
{
    if constexpr (std::same_as<T, bool>)
        return typeSigBool;
    else if constexpr (std::same_as<T, float>)
        return typeSigF32;
    else if constexpr (std::same_as<T, double>)
        return typeSigF64;
    else if constexpr (std::unsigned_integral<T> && sizeof(T) == 1)
        return typeSigU8;
    else if constexpr (std::unsigned_integral<T> && sizeof(T) == 4)
        return typeSigU32;
    else if constexpr (std::unsigned_integral<T> && sizeof(T) == 8)
        return typeSigU64;
    else if constexpr (std::same_as<T, String8>)
        return typeSigString8;
    else if constexpr (List<T>)
        return typeSigOfIds({typeSig<typename ListTraits<T>::Elem>(), typeSigListKind});
    else if constexpr (FixedArray<T>)
        return typeSigOfIds(
            {typeSig<typename FixedArrayTraits<T>::Elem>(), uint64_t(FixedArrayTraits<T>::size), typeSigArrayKind});
    else if constexpr (Record<T>) {
        std::vector<uint64_t> ids;
        forEachField<T>([&](auto const & field) { ids.push_back(typeSig<FieldType<T, decltype(field)>>()); });
        return typeSigOfIds(ids);
    } else
        static_assert(alwaysFalse<T>, "this kind of value has no type signature");
}

}

#endif
