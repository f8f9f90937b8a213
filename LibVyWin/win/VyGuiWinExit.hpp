// The end of a Windows GUI program once its own shutdown is done.
//
// Returning from wWinMain ends the process through the C runtime's exit and ExitProcess:
// the static destructors, every DLL's process detach and, under Wine, the exit handlers of
// the Unix libraries behind Direct3D (Mesa joins its queue threads, LLVM runs its
// destructors). Wine's server starts a kill timer of about half a second when the process
// reports its end, before those Unix handlers run; on a loaded machine they take longer,
// and the program that closed normally ends by SIGKILL instead of with its exit code. The
// skipped work only frees memory and stops idle threads of a process that is going away.
//
// GUI thread only, from the program's entry, once every window is destroyed, every file
// written and closed and no job runs (the shared row-band workers stay idle and end with
// the process).
#ifndef VY_GUI_WIN_EXIT_HPP
#define VY_GUI_WIN_EXIT_HPP

namespace Vy {

// Flushes the C and C++ standard streams, then ends the process at once with the code
// (TerminateProcess on itself). Never returns.
[[noreturn]] void exitGuiProcess(int code);

}

#endif
