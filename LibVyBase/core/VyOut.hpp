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
#include <type_traits>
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

// writeFloat (VyNumberText) without pulling string streams into every file that logs.
void writeLogFloat(std::ostream & os, double value);

}

// One log statement. It holds the list's lock from its first write until the statement
// ends (the temporary is destroyed at the end of the full expression), so a line written
// in one statement by one thread never mixes with another thread's writes:
//
//   outStreams << outEndl << "worker " << id;   // one OutLine, one lock
//
// The operands are evaluated while the lock is held: a statement must not wait for another
// thread that logs. The lock is recursive, so a value whose own text logs is fine.
class OutLine
{
public:
    explicit OutLine(detail::OutState & state) : m_state(&state), m_lock(state.mutex) {}
    OutLine(OutLine && other) noexcept = default;
    OutLine(OutLine const &) = delete;
    OutLine & operator=(OutLine const &) = delete;
    OutLine & operator=(OutLine &&) = delete;
    ~OutLine() = default;

    // Writes the value to each entry's stream in list order, with that stream's own
    // formatting; floating-point numbers are written in the classic form (VyNumberText).
    template<class T>
    OutLine & operator<<(T const & value)
    {
        for (OutStreamEntry const & entry : m_state->entries) {
            if constexpr (std::is_floating_point_v<T>)
                detail::writeLogFloat(*entry.stream, static_cast<double>(value));
            else
                *entry.stream << value;
        }
        return *this;
    }

    OutLine & operator<<(std::ostream & (*manip)(std::ostream &));
    OutLine & operator<<(std::ios_base & (*manip)(std::ios_base &));

private:
    detail::OutState * m_state;
    std::unique_lock<std::recursive_mutex> m_lock;
};

// A handle without state of its own (so it is usable during static initialisation
// anywhere); the list lives in storage made on first use. Each statement written to it is
// one OutLine. Every stream that joins the list is imbued with the classic locale, so
// numbers in the log read the same whatever the process locale.
class OutStreams
{
public:
    constexpr OutStreams() = default;

    template<class T>
    OutLine operator<<(T const & value)
    {
        OutLine line{detail::outState()};
        line << value;
        return line;
    }

    OutLine operator<<(std::ostream & (*manip)(std::ostream &));
    OutLine operator<<(std::ios_base & (*manip)(std::ios_base &));

    // Snapshot of the entries.
    std::vector<OutStreamEntry> entries() const;
    // Replaces the whole list and returns the previous one (tests capture the log this way).
    // The new streams are imbued with the classic locale.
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
