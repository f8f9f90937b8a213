// A thread of its own that nobody joins, for short work whose caller waits for it by
// other means (a count, a flag) or not at all: the error report.
//
// On Windows the thread is made by the C runtime directly (_beginthread), not through the
// C++ library's std::thread: under Wine a detached std::thread of the MinGW-w64 runtime
// sometimes never starts (about one creation in a few thousand, more under load; joined
// std::threads and the system's own threads always did), and a report or lookup whose
// thread never runs is lost, and its waiter waits to its limit. On POSIX it is a detached
// std::thread. Every thread the program detaches is made here.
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
