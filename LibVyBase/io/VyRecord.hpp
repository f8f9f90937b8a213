// Records: types whose named members are declared once, so that the byte encoding
// (VySerial), the type signature (VyTypeSig) and the reflection tree (VyReflect) can
// all walk them. A record is declared next to its type, in the type's namespace:
//
//   struct Face3 { Sam3Coord coord; std::vector<uint8_t> detail; };
//   VY_RECORD(Face3, coord, detail)
//
// For a class template, write the hook function with the same field list:
//
//   template<class T>
//   auto vyRecordFields(Img<T> const *) { VY_RECORD_FIELDS(m_dims, m_data) }
//
// Members are listed in declaration order; that order is the encoding order, and the
// member names are those written in settings texts. A record may also declare
// `void vyRecordCheck(Type const &)`, called after a value has been read (from bytes or
// from a reflection tree), to reject values whose members disagree with each other.
//
// Besides records, the walkers know these kinds: bool, integers, float, double,
// String8, std::vector (a list) and std::array or a built-in array (a fixed array).
#ifndef VY_RECORD_HPP
#define VY_RECORD_HPP

#include "core/VyString.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Vy {

// One member of a record: its name and an accessor taking the record (const or not)
// and returning a reference to the member.
template<class Get>
struct RecordField
{
    char const * name;
    Get get;
};

template<class Get>
constexpr RecordField<Get> recordField(char const * name, Get get)
{
    return {name, get};
}

template<class T>
concept Record = requires(T const * p)
{
    vyRecordFields(p);
};

// The tuple of RecordField of T, in declaration order.
template<Record T>
auto recordFields()
{
    return vyRecordFields(static_cast<T const *>(nullptr));
}

// Calls fn(field) for each field of T, in order.
template<Record T, class Fn>
void forEachField(Fn && fn)
{
    std::apply([&](auto const &... fields) { (fn(fields), ...); }, recordFields<T>());
}

// The member type a field of record Rec refers to.
template<class Rec, class Field>
using FieldType = std::remove_cvref_t<decltype(std::declval<Field const &>().get(std::declval<Rec &>()))>;

// Runs the record's own consistency check, when it declares one.
template<class T>
void checkRecord(T const & rec)
{
    if constexpr (requires { vyRecordCheck(rec); })
        vyRecordCheck(rec);
}

// Raises the count-mismatch error when a count read from stored data differs from the
// count its record implies (an image's pixels against width x height, for example).
void checkStoredCount(uint64_t stored, uint64_t expected, char const * what);

// Kinds of value other than records.
template<class T>
concept Number = (std::integral<T> && !std::same_as<T, bool>) || std::same_as<T, float> || std::same_as<T, double>;

template<class T>
struct ListTraits : std::false_type
{};
template<class E, class A>
struct ListTraits<std::vector<E, A>> : std::true_type
{
    using Elem = E;
};
template<class T>
concept List = ListTraits<T>::value;

// The byte list: a list of unsigned bytes, which some forms treat as one block.
template<class T>
concept ByteList = std::same_as<T, std::vector<uint8_t>>;

template<class T>
struct FixedArrayTraits : std::false_type
{};
template<class E, size_t N>
struct FixedArrayTraits<std::array<E, N>> : std::true_type
{
    using Elem = E;
    static constexpr size_t size = N;
};
template<class E, size_t N>
struct FixedArrayTraits<E[N]> : std::true_type
{
    using Elem = E;
    static constexpr size_t size = N;
};
template<class T>
concept FixedArray = FixedArrayTraits<T>::value;

template<class T>
inline constexpr bool alwaysFalse = false;

}

// Preprocessor iteration: VY_PP_FOR_EACH(m, a, b, c) gives m(a), m(b), m(c).
#define VY_PP_PARENS ()
#define VY_PP_EXPAND(...) VY_PP_EXPAND3(VY_PP_EXPAND3(VY_PP_EXPAND3(VY_PP_EXPAND3(__VA_ARGS__))))
#define VY_PP_EXPAND3(...) VY_PP_EXPAND2(VY_PP_EXPAND2(VY_PP_EXPAND2(VY_PP_EXPAND2(__VA_ARGS__))))
#define VY_PP_EXPAND2(...) VY_PP_EXPAND1(VY_PP_EXPAND1(VY_PP_EXPAND1(VY_PP_EXPAND1(__VA_ARGS__))))
#define VY_PP_EXPAND1(...) __VA_ARGS__
#define VY_PP_FOR_EACH(macro, ...) __VA_OPT__(VY_PP_EXPAND(VY_PP_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define VY_PP_FOR_EACH_STEP(macro, first, ...)                                                                         \
    macro(first) __VA_OPT__(, VY_PP_FOR_EACH_AGAIN VY_PP_PARENS(macro, __VA_ARGS__))
#define VY_PP_FOR_EACH_AGAIN() VY_PP_FOR_EACH_STEP

#define VY_RECORD_FIELD(member)                                                                                        \
    ::Vy::recordField(                                                                                                 \
        #member, [](auto & rec_) -> auto & { return rec_.member; })
// The body of a vyRecordFields hook.
#define VY_RECORD_FIELDS(...) return ::std::make_tuple(VY_PP_FOR_EACH(VY_RECORD_FIELD, __VA_ARGS__));
// Declares Type (not a template) a record with the given members.
#define VY_RECORD(Type, ...)                                                                                           \
    [[maybe_unused]] inline auto vyRecordFields(Type const *) { VY_RECORD_FIELDS(__VA_ARGS__) }

#endif
