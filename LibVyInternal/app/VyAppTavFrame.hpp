// The application frame: runs the whole application under one exception guard, records
// the application name, installs the error report as the report hook when the user has
// turned reporting on, and turns a failure that escapes into one error dialog and (with
// reporting on) one report sent from a thread of its own.
//
// GUI thread (the program's first thread). The report thread reads only its own copy of
// the text; the frame waits for it at most 5 s after the dialog closes, so a slow server
// never holds the program's end longer.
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
// the run (after its dialog and report); the program's exit code.
int guardedAppMain(std::function<void()> const & fn, String8 const & name);

// The whole program: guardedAppMain(appTavLaunch, appTavName()).
int appTavEntry();

}

#endif
