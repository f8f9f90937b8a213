// A thread of its own that nobody joins, for short work whose caller waits for it by
// other means (a count, a flag) or not at all: the error report.
//
// On Windows the thread is made by the C runtime directly (_beginthread), not through the
// C++ library's std::thread: under Wine a std::thread of the MinGW-w64 runtime sometimes
// never starts (about one creation in a few thousand, more under load; the system's own
// threads always did), and a report whose thread never runs is a report lost and a wait
// that runs to its limit. On POSIX it is a detached std::thread.
//
// Ownership: the body is moved to the new thread, which destroys it when it has run.
// An exception leaving the body ends the program (as with std::thread).
// Threads: any.
#ifndef VY_DETACHED_THREAD_HPP
#define VY_DETACHED_THREAD_HPP

#include <functional>

namespace Vy {

// Starts 'body' on a new thread. Throws std::system_error when no thread can be made; the
// body has then not run.
void startDetachedThread(std::function<void()> body);

}

#endif
