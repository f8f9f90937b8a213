// The message exception guard: every window procedure of the program runs inside
// winCallCatch, which turns an escaping exception into an error box and an error
// report, and lets the program go on with the next message.
//
// Three kinds are told apart. A user cancellation (VyExceptionUserCancel, such as a job
// cancelled from its progress dialog) is the normal end of an action: nothing is shown.
// A user error (VyExceptionUserError: a condition the user can correct, such as a folder
// that cannot be written) is a plain message box with the application name as caption,
// without "ERROR in" and without a report, shown each time but never stacked on an open
// box. Everything else is an internal fault: the error box and a report.
//
// The mouse: a failing window that holds the capture loses it and the cursor clip at
// once (a press handler that throws must not leave the pointer trapped), and every box
// shown gets a free mouse. A failure that shows no box (a repeat, a cancellation)
// leaves the capture of any other window alone: a button the user is pressing while
// another pane's paint keeps failing still gets its release, so the click is not lost.
//
// A failure that repeats (a paint handler failing on every repaint, an update pass
// failing on every pass) is shown once: while an error box is open no further box is
// stacked on it, and a failure already shown is not shown again while it keeps
// repeating (each time within quietTime of its last occurrence). Every failure goes to
// the log, shown or not. The report of each
// shown failure runs on a thread of its own; after the box closes the GUI thread waits
// for it at most reportWaitLimit and then lets it finish on its own (the application
// frame waits for it again before the program ends).

#include "win/VyGuiWinBase.hpp"

#include "core/VyAppReport.hpp"
#include "core/VyOut.hpp"
#include "gui/VyGuiDialogs.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace Vy {

namespace {
namespace VY_LOCAL {

constexpr std::chrono::seconds quietTime{10};

struct GuardState
{
    bool boxOpen = false;
    // The failures shown, by text, with the time each last occurred.
    std::map<String8, std::chrono::steady_clock::time_point> recent;
};

GuardState & guardState()
{
    static GuardState st;
    return st;
}

void showFailure(String8 const & english, String8 const & user)
{
    GuardState & st = guardState();
    auto const now = std::chrono::steady_clock::now();
    for (auto it = st.recent.begin(); it != st.recent.end();)
        it = now - it->second >= quietTime ? st.recent.erase(it) : std::next(it);
    auto const seen = st.recent.find(english);
    if (seen != st.recent.end())
        seen->second = now;
    if (st.boxOpen || seen != st.recent.end()) {
        outStreams << outEndl << "Error not shown again (an error box is open or it repeats): " << english;
        return;
    }
    st.recent[english] = now;
    releaseMouseConfinement();
    // The log keeps every failure, the shown ones too: a box that nobody reads (a
    // program driven by a script) must not be the only account of what went wrong.
    outStreams << outEndl << "Error shown: " << english;
    ReportThread const report(user);
    st.boxOpen = true;
    try {
        showMessageBox("ERROR in " + appName(), english);
    }
    catch (...) {
    }
    st.boxOpen = false;
    // Repeats while the box was open count from its closing.
    st.recent[english] = std::chrono::steady_clock::now();
    report.waitAtMost(reportWaitLimit);
}

// A user error: shown every time it happens (the user may well try the same action
// again), but never stacked on an open box.
void showUserError(String8 const & text)
{
    GuardState & st = guardState();
    if (st.boxOpen) {
        outStreams << outEndl << "Message not shown (a box is open): " << text;
        return;
    }
    releaseMouseConfinement();
    st.boxOpen = true;
    try {
        showMessageBox(appName(), text);
    }
    catch (...) {
    }
    st.boxOpen = false;
}

// The failing window's own hold on the mouse: its capture and, with it, the clip.
void releaseMouseOf(HWND window)
{
    if (window != nullptr && GetCapture() == window)
        releaseMouseConfinement();
}

}
}

LRESULT winCallCatch(std::function<LRESULT()> const & handler, String8 const & typeName, HWND window)
{
    String8 english, user;
    try {
        return handler();
    }
    catch (VyExceptionUserCancel const &) {
        VY_LOCAL::releaseMouseOf(window);
        return 0;
    }
    catch (VyExceptionUserError const & exc) {
        VY_LOCAL::releaseMouseOf(window);
        VY_LOCAL::showUserError(exc.userMessage());
        return 0;
    }
    catch (VyException const & exc) {
        english = exc.englishMessage();
        user = exc.userMessage();
    }
    catch (std::bad_alloc const &) {
        english = "OUT OF MEMORY\n\n";
    }
    catch (std::exception const & exc) {
        english = String8(exc.what()) + "\n\n";
    }
    catch (...) {
        english = "Unknown exception\n\n";
    }
    VY_LOCAL::releaseMouseOf(window);
    String8 const where = "While running winCallCatch for " + typeName;
    english += where;
    user = user.empty() ? english : user + where;
    VY_LOCAL::showFailure(english, user);
    return 0;
}

}
