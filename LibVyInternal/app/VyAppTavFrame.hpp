// The application frame: runs the whole application under one exception guard, records
// the application name, installs the error report as the report hook when the user has
// turned reporting on, and turns a failure that escapes into one error dialog and (with
// reporting on) one report sent from a thread of its own.
//
// GUI thread (the program's first thread). The report thread has its own copy of the
// text but reads program-wide state (the hook, the name, the report settings), so it must
// not outlive the program's statics: before returning, on either path, the frame waits
// for every report still running at most reportWaitLimit (5 s; the report itself ends
// within that), and when one still runs the process ends there with the run's exit code,
// without destroying its statics. A slow server never holds the program's end longer.
#ifndef VY_APP_TAV_FRAME_HPP
#define VY_APP_TAV_FRAME_HPP

#include "core/VyString.hpp"

#include <exception>
#include <functional>

namespace Vy {

// The English text and the user's-language text of a failure, each ending in
// "Program Termination" and two line feeds.
struct FailureTexts
{
    String8 english;
    String8 user;
};
FailureTexts failureTexts(std::exception_ptr const & failure);

// Runs fn under the guard. Returns 0 when fn returned normally and 1 when a failure ended
// the run (after its dialog and report); the program's exit code. The process ends with
// that code instead of returning when a report still runs after the wait (see above).
int guardedAppMain(std::function<void()> const & fn, String8 const & name);

// The whole program: guardedAppMain(appTavLaunch, appTavName()).
int appTavEntry();

}

#endif
