// Ending a process at once, once its own shutdown is done.
//
// On Windows, returning from the entry ends the process through the C runtime's exit and
// ExitProcess: the static destructors, every DLL's process detach and, under Wine, the exit
// handlers of the Unix libraries behind Direct3D (Mesa joins its queue threads, LLVM runs
// its destructors). Wine's server starts a kill timer of about half a second when the
// process reports its end, before those Unix handlers run; on a loaded machine they take
// longer, and a program that finished normally ends by SIGKILL instead of with its exit
// code. The Windows implementation therefore ends the process with TerminateProcess on
// itself; the skipped work only frees memory and stops idle threads. The POSIX twin ends
// through std::exit, so handlers registered with atexit (the leak checker's) still run.
//
// Call it from the thread of the program's entry when every window is destroyed, every
// file written and closed and no job runs.
#ifndef VY_PROCESS_END_HPP
#define VY_PROCESS_END_HPP

namespace Vy {

// Flushes the C and C++ standard streams, then ends the process with the code. Never
// returns.
[[noreturn]] void endProcessNow(int code);

// Flushes the C and C++ standard streams (std::cout, std::cerr, std::clog and every C
// stream). Any thread.
void flushStandardStreams();

}

#endif
