/*
 * Holds the non-template half of the byte encoding: the primitives that the serialize and
 * deserialize templates call, and the per-thread switch between 8-byte and 4-byte sizes. Writers
 * append to the end of 'out'; readers take the position by reference and advance it past what they
 * read. Sizes carry no mark of their width, so data must be read under the same switch setting as
 * it was written.
 */
#include "io/VySerial.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

thread_local bool s_sizeSerial64 = true;

template<class T>
void appendNumber(T value, Bytes & out)
{
    appendBytes(&value, sizeof(T), out);
}

}
}

bool sizeSerial64() { return VY_LOCAL::s_sizeSerial64; }

void appendBytes(void const * src, size_t numBytes, Bytes & out)
{
    // Keeps memcpy from being given the null pointer that data() of an empty vector may return.
    if (numBytes == 0)
        return;
    size_t const oldSize = out.size();
    // This may move the storage of 'out', so 'src' must not point into it.
    out.resize(oldSize + numBytes);
    std::memcpy(out.data() + oldSize, src, numBytes);
}

// The old value is saved before the switch is cleared, so scopes can nest: an inner one restores
// false, the outermost one what held before.
ScopedSizeSerial32::ScopedSizeSerial32() : m_previous(VY_LOCAL::s_sizeSerial64) { VY_LOCAL::s_sizeSerial64 = false; }

ScopedSizeSerial32::~ScopedSizeSerial32() { VY_LOCAL::s_sizeSerial64 = m_previous; }

void throwDeserializeUnderflow(std::type_info const & type)
{
    // "deserialze" is the system's own spelling of this text: it must not change.
    throw VyException("deserialze past end of data for type", typeName(type));
}

void serializeSize(uint64_t size, Bytes & out)
{
    if (VY_LOCAL::s_sizeSerial64)
        VY_LOCAL::appendNumber(size, out);
    else {
        // A larger size would lose its high bits in the cast. A size of 3 is written as 03 00 00
        // 00, followed by four more zero bytes in the 8-byte form.
        VY_ASSERT_M(size <= 0xFFFFFFFFULL, toStr(size));
        VY_LOCAL::appendNumber(static_cast<uint32_t>(size), out);
    }
}

void serializeString(String8 const & str, Bytes & out)
{
    serializeSize(str.size(), out);
    appendBytes(str.m_str.data(), str.size(), out);
}

void serializeByte(uint8_t byte, Bytes & out) { out.push_back(byte); }

void serializeU64(uint64_t value, Bytes & out) { VY_LOCAL::appendNumber(value, out); }

void serializeF64(double value, Bytes & out) { VY_LOCAL::appendNumber(value, out); }

uint64_t deserializeSize(Bytes const & in, uint64_t & pos)
{
    if (VY_LOCAL::s_sizeSerial64) {
        uint64_t size = 0;
        deserialize(in, pos, size);
        return size;
    }
    uint32_t size = 0;
    deserialize(in, pos, size);
    return size;
}

String8 deserializeString(Bytes const & in, uint64_t & pos)
{
    // This leaves 'pos' at or before the end of the data, so the subtraction below cannot wrap.
    // Testing pos + len instead could overflow for a huge stored length.
    uint64_t const len = deserializeSize(in, pos);
    // A stored length beyond the data is data that ends early, as for any other value.
    if (len > in.size() - pos)
        throwDeserializeUnderflow(typeid(String8));
    String8 ret(std::string(in.begin() + static_cast<std::ptrdiff_t>(pos),
                            in.begin() + static_cast<std::ptrdiff_t>(pos + len)));
    pos += len;
    return ret;
}

bool deserializeBool(Bytes const & in, uint64_t & pos)
{
    uint8_t byte = 0;
    deserialize(in, pos, byte);
    return byte == 1;
}

uint64_t checkMessageSig(Bytes const & msg, uint64_t expectedSig)
{
    uint64_t pos = 0;
    uint64_t storedSig = 0;
    deserialize(msg, pos, storedSig);
    if (storedSig != expectedSig)
        throw VyException("message deserialization non-matching type signature",
                          toStr(storedSig) + "!=" + toStr(expectedSig));
    // Now 8, just past the signature, where fromMessage starts reading the value.
    return pos;
}

void rethrowStoreFileFailure(VyException & exc, String8 const & path)
{
    exc.addContext("Unable to load binary store file", path);
    // The exception being handled, rethrown as it is (its own kind kept).
    throw;
}

Bytes stringToBytes(String8 const & str) { return Bytes(str.m_str.begin(), str.m_str.end()); }

String8 bytesToString(Bytes const & bytes) { return String8(std::string(bytes.begin(), bytes.end())); }

}
