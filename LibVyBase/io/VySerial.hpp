// The byte encoding of values, binary messages and binary store files.
//
// Values are encoded little-endian with no names, tags or fill bytes; the reader must
// know the type it expects:
//   bool                1 byte, 1 or 0 (read as true only when exactly 1)
//   integer, float      its bytes (1, 4 or 8)
//   size or count       8 bytes, or 4 while a ScopedSizeSerial32 is alive
//   String8             byte length as a size, then the bytes
//   list                element count as a size, then the elements
//   fixed array         the elements, no count
//   record (VyRecord)   the members in declaration order
// A binary message is the 8-byte type signature (VyTypeSig) followed by one value; a
// binary store file is a file holding one binary message.
//
// Reading never trusts a stored count: a count that cannot fit in the remaining bytes
// is refused before anything is allocated. Data that ends early raises the underflow
// error "deserialze past end of data for type" naming the type being read.
#ifndef VY_SERIAL_HPP
#define VY_SERIAL_HPP

#include "core/VyException.hpp"
#include "core/VyTypeName.hpp"
#include "io/VyFile.hpp"
#include "io/VyRecord.hpp"
#include "io/VyTypeSig.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace Vy {

static_assert(std::endian::native == std::endian::little, "the byte encoding copies numbers as they lie in memory");

using Bytes = std::vector<uint8_t>;

// The width switch: true while sizes and counts are 8 bytes. It is per thread, so the
// 4-byte sizes of one thread's mesh file never leak into another thread's encoding.
bool sizeSerial64();

// Clears the width switch for its lifetime (4-byte sizes) and restores the earlier
// value when it ends, normally or by an exception. The only way to change the switch.
class ScopedSizeSerial32
{
public:
    ScopedSizeSerial32();
    ~ScopedSizeSerial32();
    ScopedSizeSerial32(ScopedSizeSerial32 const &) = delete;
    ScopedSizeSerial32 & operator=(ScopedSizeSerial32 const &) = delete;

private:
    bool m_previous;
};

// Primitives.
void serializeSize(uint64_t size, Bytes & out); // 4-byte width: above 4294967295 is an internal error
void serializeString(String8 const & str, Bytes & out);
void serializeByte(uint8_t byte, Bytes & out);
void serializeU64(uint64_t value, Bytes & out);
void serializeF64(double value, Bytes & out);

uint64_t deserializeSize(Bytes const & in, uint64_t & pos);
String8 deserializeString(Bytes const & in, uint64_t & pos); // length beyond the data: underflow
bool deserializeBool(Bytes const & in, uint64_t & pos);

// Appends 'numBytes' bytes as they lie in memory.
void appendBytes(void const * src, size_t numBytes, Bytes & out);

// Raises the underflow error naming the type.
[[noreturn]] void throwDeserializeUnderflow(std::type_info const & type);

// Raises the underflow error naming T unless 'numBytes' bytes remain after 'pos'.
template<class T>
void checkRemaining(Bytes const & in, uint64_t pos, uint64_t numBytes)
{
    if (pos > in.size() || in.size() - pos < numBytes)
        throwDeserializeUnderflow(typeid(T));
}

// The fewest bytes any value of T can take; a stored count of T elements that cannot
// fit in the remaining bytes is corrupt.
template<class T>
uint64_t minEncodedSize()
{
    if constexpr (std::same_as<T, bool> || Number<T>)
        return sizeof(T);
    else if constexpr (std::same_as<T, String8> || List<T>)
        return sizeSerial64() ? 8 : 4;
    else if constexpr (FixedArray<T>)
        return FixedArrayTraits<T>::size * minEncodedSize<typename FixedArrayTraits<T>::Elem>();
    else if constexpr (Record<T>) {
        uint64_t sum = 0;
        forEachField<T>([&](auto const & field) { sum += minEncodedSize<FieldType<T, decltype(field)>>(); });
        return sum;
    } else
        static_assert(alwaysFalse<T>, "this kind of value has no byte encoding");
}

template<class T>
void serialize(T const & val, Bytes & out)
{
    if constexpr (std::same_as<T, bool>)
        serializeByte(val ? 1 : 0, out);
    else if constexpr (Number<T>)
        appendBytes(&val, sizeof(T), out);
    else if constexpr (std::same_as<T, String8>)
        serializeString(val, out);
    else if constexpr (List<T>) {
        static_assert(!std::same_as<T, std::vector<bool>>, "std::vector<bool> has no byte encoding");
        serializeSize(val.size(), out);
        using E = typename ListTraits<T>::Elem;
        if constexpr (Number<E>)
            appendBytes(val.data(), val.size() * sizeof(E), out);
        else
            for (E const & elem : val)
                serialize(elem, out);
    } else if constexpr (FixedArray<T>) {
        using E = typename FixedArrayTraits<T>::Elem;
        if constexpr (Number<E>)
            appendBytes(std::data(val), FixedArrayTraits<T>::size * sizeof(E), out);
        else
            for (auto const & elem : val)
                serialize(elem, out);
    } else if constexpr (Record<T>)
        forEachField<T>([&](auto const & field) { serialize(field.get(val), out); });
    else
        static_assert(alwaysFalse<T>, "this kind of value has no byte encoding");
}

// Reads a T at 'pos' and advances 'pos' past it. On failure 'val' may be partly written.
template<class T>
void deserialize(Bytes const & in, uint64_t & pos, T & val)
{
    if constexpr (std::same_as<T, bool>)
        val = deserializeBool(in, pos);
    else if constexpr (Number<T>) {
        checkRemaining<T>(in, pos, sizeof(T));
        std::memcpy(&val, in.data() + pos, sizeof(T));
        pos += sizeof(T);
    } else if constexpr (std::same_as<T, String8>)
        val = deserializeString(in, pos);
    else if constexpr (List<T>) {
        static_assert(!std::same_as<T, std::vector<bool>>, "std::vector<bool> has no byte encoding");
        using E = typename ListTraits<T>::Elem;
        uint64_t const count = deserializeSize(in, pos);
        uint64_t const minSize = std::max<uint64_t>(minEncodedSize<E>(), 1);
        if (count > (in.size() - pos) / minSize)
            throwDeserializeUnderflow(typeid(E));
        val.clear();
        val.resize(static_cast<size_t>(count));
        if constexpr (Number<E>) {
            if (count > 0)
                std::memcpy(static_cast<void *>(val.data()), in.data() + pos, val.size() * sizeof(E));
            pos += val.size() * sizeof(E);
        } else
            for (E & elem : val)
                deserialize(in, pos, elem);
    } else if constexpr (FixedArray<T>) {
        using E = typename FixedArrayTraits<T>::Elem;
        if constexpr (Number<E>) {
            size_t const numBytes = FixedArrayTraits<T>::size * sizeof(E);
            checkRemaining<E>(in, pos, numBytes);
            if (numBytes > 0)
                std::memcpy(static_cast<void *>(std::data(val)), in.data() + pos, numBytes);
            pos += numBytes;
        } else
            for (auto & elem : val)
                deserialize(in, pos, elem);
    } else if constexpr (Record<T>) {
        forEachField<T>([&](auto const & field) { deserialize(in, pos, field.get(val)); });
        checkRecord(val);
    } else
        static_assert(alwaysFalse<T>, "this kind of value has no byte encoding");
}

// A binary message: the signature of T, then the value. A byte list as the message's
// value has its count as a plain 8-byte integer whatever the width switch.
template<class T>
Bytes toMessage(T const & val)
{
    Bytes out;
    serializeU64(typeSig<T>(), out);
    if constexpr (ByteList<T>) {
        serializeU64(val.size(), out);
        out.insert(out.end(), val.begin(), val.end());
    } else
        serialize(val, out);
    return out;
}

// Checks the message's signature against T's: fewer than 8 bytes raise the underflow
// error, a different signature "message deserialization non-matching type signature".
// Returns the position of the value.
uint64_t checkMessageSig(Bytes const & msg, uint64_t expectedSig);

// Decodes a binary message of T; bytes after the value are ignored.
template<class T>
T fromMessage(Bytes const & msg)
{
    uint64_t pos = checkMessageSig(msg, typeSig<T>());
    T ret{};
    if constexpr (ByteList<T>) {
        uint64_t count = 0;
        deserialize(msg, pos, count);
        if (count > msg.size() - pos)
            throwDeserializeUnderflow(typeid(uint8_t));
        ret.assign(msg.begin() + static_cast<std::ptrdiff_t>(pos),
                   msg.begin() + static_cast<std::ptrdiff_t>(pos + count));
    } else
        deserialize(msg, pos, ret);
    return ret;
}

// Adds the context naming a binary store file to a failure while loading it and rethrows
// it unchanged (its own kind kept). Call it only inside the handler that caught 'exc'.
[[noreturn]] void rethrowStoreFileFailure(VyException & exc, String8 const & path);

// Reads a binary store file into 'val'; on failure 'val' is unchanged and the exception
// names the file.
template<class T>
void loadMessage(String8 const & path, T & val)
{
    try {
        val = fromMessage<T>(loadRaw(path));
    }
    catch (VyException & exc) {
        rethrowStoreFileFailure(exc, path);
    }
}

// Writes a binary store file; returns false when onlyIfChanged found it up to date.
template<class T>
bool saveMessage(T const & val, String8 const & path, bool onlyIfChanged = true)
{
    return saveRaw(toMessage(val), path, onlyIfChanged);
}

Bytes stringToBytes(String8 const & str);
String8 bytesToString(Bytes const & bytes); // no check of UTF-8

}

#endif
