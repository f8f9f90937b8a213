/*
 * Runs the application function and catches whatever escapes it. A caught exception becomes two
 * texts: the English one goes to the report, the other to the dialog. Both paths settle
 * outstanding reports as their last step before returning the exit code.
 */
#include "app/VyAppTavFrame.hpp"

#include "app/VyAppTavReport.hpp"
#include "app/VyAppTavSettings.hpp"
#include "app/VyAppTavVersion.hpp"
#include "core/VyAppReport.hpp"
#include "core/VyException.hpp"
#include "core/VyGlobals.hpp"
#include "gui/VyGuiDialogs.hpp"

#include <new>

namespace Vy {

FailureTexts failureTexts(std::exception_ptr const & failure)
{
    FailureTexts texts;
    try {
        std::rethrow_exception(failure);
    }
    catch (VyException const & exc) {
        texts.english = exc.englishMessage();
        texts.user = exc.userMessage();
    }
    catch (std::bad_alloc const &) {
        // std::bad_alloc derives from std::exception, so its handler must stand before that one to
        // be reached.
        texts.english = "OUT OF MEMORY\n\n";
    }
    catch (std::exception const & exc) {
        texts.english = String8(exc.what()) + "\n\n";
    }
    catch (...) {
        texts.english = "Unknown exception\n\n";
    }
    String8 const end = "Program Termination\n\n";
    texts.english += end;
    // An empty user text takes the English one, which already has the closing line; adding it here
    // too would show it twice.
    if (texts.user.empty())
        texts.user = texts.english;
    else
        texts.user += end;
    return texts;
}

int guardedAppMain(std::function<void()> const & fn, String8 const & name)
{
    setAppName(name + " " + bitsString() + "bit");
    std::exception_ptr failure;
    try {
        if (isErrorReportingEnabled())
            setReportHook(&sendErrorReport);
        fn();
        // Reports of failures the program went on after may still be on their way.
        settleReportsBeforeExit(0);
        return 0;
    }
    catch (...) {
        failure = std::current_exception();
    }
    FailureTexts const texts = failureTexts(failure);
    // Created before the dialog, so the report does not wait for the user to close it.
    ReportThread const report(texts.english);
    try {
        showMessageBox("ERROR in " + appName(), texts.user);
    }
    catch (...) {
    }
    settleReportsBeforeExit(1);
    return 1;
}

int appTavEntry() { return guardedAppMain(&appTavLaunch, appTavName()); }

}
