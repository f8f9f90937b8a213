// The log broadcast: one process-wide list of output streams that every diagnostic,
// progress note and warning is written to, with indentation by levels.
//
//   outStreams << outEndl << "Fitting" << outPush << outEndl << "error: " << err << outPop;
//
// Log lines begin with outEndl (a newline and the indentation) rather than ending with one.
// The list starts with standard output alone, at precision 9.

#ifndef VY_OUT_HPP
#define VY_OUT_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

namespace Vy {

struct OutStreamEntry
{
    std::ostream * stream; // not owned, never null
    uint64_t indent = 0;
};

// Manipulators. Written to the broadcast, outEndl indents each stream by its own level;
// written to a single stream, it uses the level of the broadcast's first entry.
// outPush and outPop change the levels of every broadcast entry in either case.
std::ostream & outPush(std::ostream & os);
std::ostream & outPop(std::ostream & os);  // never below 0
std::ostream & outEndl(std::ostream & os); // newline then "|   " per level; no flush

namespace detail {

struct OutState
{
    std::recursive_mutex mutex;
    std::vector<OutStreamEntry> entries;
};

// Made on first use (standard output at precision 9) and never destroyed, so logging
// works from static initialisers and destructors of any translation unit.
OutState & outState();

}

// A handle without state of its own (so it is usable during static initialisation
// anywhere); the list lives in storage made on first use. Each write is serialised
// with a lock so that a worker thread and the GUI thread never interleave within one.
class OutStreams
{
public:
    constexpr OutStreams() = default;

    template<class T>
    OutStreams & operator<<(T const & value)
    {
        detail::OutState & state = detail::outState();
        std::lock_guard<std::recursive_mutex> lock{state.mutex};
        for (OutStreamEntry const & entry : state.entries)
            *entry.stream << value;
        return *this;
    }

    OutStreams & operator<<(std::ostream & (*manip)(std::ostream &));
    OutStreams & operator<<(std::ios_base & (*manip)(std::ios_base &));

    // Snapshot of the entries.
    std::vector<OutStreamEntry> entries() const;
    // Replaces the whole list and returns the previous one (tests capture the log this way).
    std::vector<OutStreamEntry> swapEntries(std::vector<OutStreamEntry> entries);
};

extern constinit OutStreams outStreams;

// "\nWARNING: " message ": " data, not indented and without a final newline.
void outputWarning(String8 const & message, String8 const & data);

// outPop, then when the message is not empty: outEndl, the message and a flush.
void outPopMessage(String8 const & closingMessage);

// Writes the opening message (if any) on a new line and indents one level; when the
// scope ends, normally or by an exception, it pops and writes the closing message.
class OutIndentScope
{
public:
    explicit OutIndentScope(String8 const & openingMessage = String8{}, String8 closingMessage = String8{});
    ~OutIndentScope();

    OutIndentScope(OutIndentScope const &) = delete;
    OutIndentScope & operator=(OutIndentScope const &) = delete;

private:
    String8 m_closingMessage;
};

}

#endif
