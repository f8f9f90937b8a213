/*
 * Sends each log write to the streams of one process-wide list and keeps an indentation level per
 * stream. The OutStreams operators open an OutLine, which takes the list's lock and carries it
 * through the rest of the statement. The warning and indentation helpers take the same recursive
 * lock first, so that their several writes stay together.
 */
#include "core/VyOut.hpp"

#include "core/VyNumberText.hpp"

#include <iostream>
#include <locale>

namespace Vy {

namespace detail {

OutState & outState()
{
    // The state is held by a plain pointer and not deleted, so destructors that log at exit still
    // find the list. The language runs this initialiser once even when several threads arrive
    // together.
    static OutState * state = []() {
        auto * made = new OutState;
        std::cout.imbue(std::locale::classic());
        std::cout.precision(9);
        made->entries.push_back(OutStreamEntry{&std::cout, 0});
        return made;
    }();
    return *state;
}

void writeLogFloat(std::ostream & os, double value) { writeFloat(os, value); }

}

namespace {
namespace VY_LOCAL {

using Lock = std::lock_guard<std::recursive_mutex>;

// Makes the list (and sets the precision of standard output) during static
// initialisation even when nothing logs before main.
[[maybe_unused]] detail::OutState & madeAtStart = detail::outState();

void writeIndent(std::ostream & os, uint64_t level)
{
    os << '\n';
    for (uint64_t ii = 0; ii < level; ++ii)
        os << "|   ";
}

// Every entry's level moves by one; a level never goes below 0.
void changeIndents(int step)
{
    // Locking again is fine when an OutLine of the same thread already holds the mutex, as when
    // outPush is written to the broadcast.
    detail::OutState & state = detail::outState();
    Lock lock{state.mutex};
    for (OutStreamEntry & entry : state.entries) {
        if (step > 0)
            ++entry.indent;
        else if (entry.indent > 0)
            --entry.indent;
    }
}

}
}

constinit OutStreams outStreams;

std::ostream & outPush(std::ostream & os)
{
    VY_LOCAL::changeIndents(+1);
    return os;
}

std::ostream & outPop(std::ostream & os)
{
    VY_LOCAL::changeIndents(-1);
    return os;
}

std::ostream & outEndl(std::ostream & os)
{
    detail::OutState & state = detail::outState();
    VY_LOCAL::Lock lock{state.mutex};
    // A lone stream has no level of its own here, and an empty list counts as level 0.
    VY_LOCAL::writeIndent(os, state.entries.empty() ? 0 : state.entries.front().indent);
    return os;
}

// Manipulators are told apart by function address. The three that deal with levels are handled
// here and not called, because calling outPush once per stream would raise every level as many
// times as there are streams.
OutLine & OutLine::operator<<(std::ostream & (*manip)(std::ostream &))
{
    // The indent levels change once for the whole list, not once per stream.
    if (manip == outPush)
        VY_LOCAL::changeIndents(+1);
    else if (manip == outPop)
        VY_LOCAL::changeIndents(-1);
    else if (manip == outEndl) {
        for (OutStreamEntry const & entry : m_state->entries)
            VY_LOCAL::writeIndent(*entry.stream, entry.indent);
    } else {
        for (OutStreamEntry const & entry : m_state->entries)
            manip(*entry.stream);
    }
    return *this;
}

OutLine & OutLine::operator<<(std::ios_base & (*manip)(std::ios_base &))
{
    // Format changes such as std::fixed stay in force on each stream after the statement ends.
    for (OutStreamEntry const & entry : m_state->entries)
        manip(*entry.stream);
    return *this;
}

OutLine OutStreams::operator<<(std::ostream & (*manip)(std::ostream &))
{
    // The lock travels with the returned line, so the writes chained after this one happen under
    // the same unbroken hold.
    OutLine line{detail::outState()};
    line << manip;
    return line;
}

OutLine OutStreams::operator<<(std::ios_base & (*manip)(std::ios_base &))
{
    OutLine line{detail::outState()};
    line << manip;
    return line;
}

std::vector<OutStreamEntry> OutStreams::entries() const
{
    detail::OutState & state = detail::outState();
    VY_LOCAL::Lock lock{state.mutex};
    return state.entries;
}

std::vector<OutStreamEntry> OutStreams::swapEntries(std::vector<OutStreamEntry> entries)
{
    detail::OutState & state = detail::outState();
    VY_LOCAL::Lock lock{state.mutex};
    // Imbuing comes before the swap, so no log write reaches a new stream in its former locale.
    for (OutStreamEntry const & entry : entries)
        entry.stream->imbue(std::locale::classic());
    // The parameter now holds the previous list with its levels; passing that back later restores
    // both streams and indentation.
    std::swap(state.entries, entries);
    return entries;
}

void outputWarning(String8 const & message, String8 const & data)
{
    // One lock for the whole warning so another thread cannot split it.
    VY_LOCAL::Lock lock{detail::outState().mutex};
    outStreams << "\nWARNING: " << message << ": " << data;
}

void outPopMessage(String8 const & closingMessage)
{
    VY_LOCAL::Lock lock{detail::outState().mutex};
    // The level drops first, so the closing message lines up with the opening one and not with the
    // indented lines between them.
    outStreams << outPop;
    if (!closingMessage.m_str.empty())
        outStreams << outEndl << closingMessage << std::flush;
}

OutIndentScope::OutIndentScope(String8 const & openingMessage, String8 closingMessage)
    : m_closingMessage{std::move(closingMessage)}
{
    VY_LOCAL::Lock lock{detail::outState().mutex};
    if (!openingMessage.m_str.empty())
        outStreams << outEndl << openingMessage << std::flush;
    // Indenting after the opening message leaves that message at the outer level: at level 1 it
    // follows one "|   ", and the lines inside the scope follow two.
    outStreams << outPush;
}

OutIndentScope::~OutIndentScope() { outPopMessage(m_closingMessage); }

}
