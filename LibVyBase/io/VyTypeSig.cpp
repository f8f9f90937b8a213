/*
 * Computes 64-bit signatures: typeSigOfIds lays the ids out as little-endian bytes and hashes them
 * with murmurHash64A. Binary messages begin with a type signature that must match on reading, so a
 * change to the hash, the seed or the byte order would make stored files unreadable.
 */
#include "io/VyTypeSig.hpp"

#include "core/VyException.hpp"

namespace Vy {

uint64_t murmurHash64A(void const * key, int32_t len, uint64_t seed)
{
    uint64_t const m = 0xc6a4a7935bd1e995ULL;
    int const r = 47;
    uint64_t h = seed ^ (static_cast<uint64_t>(len) * m);
    unsigned char const * data = static_cast<unsigned char const *>(key);
    size_t const numBlocks = static_cast<size_t>(len) / 8;
    for (size_t b = 0; b < numBlocks; ++b) {
        uint64_t k = 0;
        for (int i = 7; i >= 0; --i) // little-endian on every host
            k = (k << 8) | data[b * 8 + static_cast<size_t>(i)];
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    unsigned char const * tail = data + numBlocks * 8;
    // Mixes in the last len % 8 bytes: 13 bytes make one block and a tail of 5, which enters at
    // case 5 and falls through to the single multiplication in case 1. Input from typeSigOfIds
    // fills whole blocks and skips this.
    switch (len & 7) {
    case 7:
        h ^= static_cast<uint64_t>(tail[6]) << 48;
        [[fallthrough]];
    case 6:
        h ^= static_cast<uint64_t>(tail[5]) << 40;
        [[fallthrough]];
    case 5:
        h ^= static_cast<uint64_t>(tail[4]) << 32;
        [[fallthrough]];
    case 4:
        h ^= static_cast<uint64_t>(tail[3]) << 24;
        [[fallthrough]];
    case 3:
        h ^= static_cast<uint64_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= static_cast<uint64_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= static_cast<uint64_t>(tail[0]);
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

uint64_t typeSigOfIds(std::vector<uint64_t> const & ids)
{
    // Keeps the byte count within int32_t: at most 268435454 ids, which is 2147483632 bytes.
    VY_ASSERT(ids.size() <= 2147483639 / 8);
    std::vector<unsigned char> bytes(ids.size() * 8);
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t b = 0; b < 8; ++b)
            bytes[i * 8 + b] = static_cast<unsigned char>(ids[i] >> (8 * b));
    return murmurHash64A(bytes.data(), static_cast<int32_t>(bytes.size()), typeSigSeed);
}

}
