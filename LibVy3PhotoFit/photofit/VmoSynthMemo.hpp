// SynthMemo<Value>: the last few results of one costly step of the image merit, kept per
// photo with the exact inputs they were made from, so that an evaluation whose inputs
// equal those of one already made takes the stored result instead of making it again.
//
// Most evaluations of an image-stage iteration change one parameter: one of a photo's
// own (its pose, light, imaging or view detail) leaves every other photo's rendering as
// it was, and one of the shape leaves every photo's model colour as it was. The key holds
// every value the step reads (floats, compared bit for bit, so that only identical
// inputs match and a result taken from the memo is the one the step would make).
//
// Ownership and threads: the copies of one fit's model share one memo (the evaluation
// graph's workers, on any thread); find and add hold the memo's lock only to look up or
// insert. Entries are immutable once added and held by shared pointers, so that a found
// entry stays valid while the memo drops it. A slot keeps its slotCapacity most recently
// used entries.
#ifndef VMO_SYNTH_MEMO_HPP
#define VMO_SYNTH_MEMO_HPP

#include "core/VyException.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace Vy {

// The inputs of a step, as floats (integers converted exactly).
using SynthMemoKey = std::vector<float>;

inline void appendKey(SynthMemoKey & key, float const * values, size_t count)
{
    // The length first, so that lists of different lengths never join into one key.
    key.push_back(float(count));
    key.insert(key.end(), values, values + count);
}

template<class Value>
class SynthMemo
{
public:
    static constexpr size_t slots = 4; // one per photo
    static constexpr size_t slotCapacity = 4;

    struct Entry
    {
        SynthMemoKey key;
        Value value;
    };
    using EntryPtr = std::shared_ptr<Entry const>;

    // The entry of the slot whose key equals 'key' bit for bit (then the most recently
    // used), or null.
    EntryPtr find(size_t slot, SynthMemoKey const & key)
    {
        VY_ASSERT_M(slot < slots, "SynthMemo: slot out of range");
        std::lock_guard<std::mutex> const lock(m_mutex);
        std::vector<EntryPtr> & list = m_entries[slot];
        for (size_t i = 0; i < list.size(); ++i)
            if (sameKey(list[i]->key, key)) {
                std::rotate(list.begin(), list.begin() + std::ptrdiff_t(i), list.begin() + std::ptrdiff_t(i) + 1);
                return list.front();
            }
        return nullptr;
    }

    // Adds the entry as the slot's most recently used, dropping its least recently used
    // beyond the capacity; returns it.
    EntryPtr add(size_t slot, SynthMemoKey key, Value value)
    {
        VY_ASSERT_M(slot < slots, "SynthMemo: slot out of range");
        EntryPtr const entry = std::make_shared<Entry const>(Entry{std::move(key), std::move(value)});
        std::lock_guard<std::mutex> const lock(m_mutex);
        std::vector<EntryPtr> & list = m_entries[slot];
        list.insert(list.begin(), entry);
        if (list.size() > slotCapacity)
            list.pop_back();
        return entry;
    }

    // The entries the slot holds now.
    size_t count(size_t slot)
    {
        VY_ASSERT_M(slot < slots, "SynthMemo: slot out of range");
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_entries[slot].size();
    }

private:
    static bool sameKey(SynthMemoKey const & a, SynthMemoKey const & b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    }

    std::mutex m_mutex;
    std::array<std::vector<EntryPtr>, slots> m_entries;
};

}

#endif
