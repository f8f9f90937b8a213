// The Windows GUI host: turns a pane tree into the main window of a Windows program and
// runs the one message loop of the GUI thread with its update pass.
//
// The thread's timers run between the paints of a batch of messages, and the stages of
// making the main window serve the waiting messages, timers first. After each batch
// (unless it ended with a paint) the loop refreshes the title when it changed and sends
// the main window its update message: the update hook runs first, then every shown pane
// pulls the values it shows from the dataflow graph. Handlers only write dataflow inputs.
// Every window procedure runs inside the message exception guard (winCallCatch). GUI
// thread only.
#ifndef VY_GUI_WIN_HPP
#define VY_GUI_WIN_HPP

#include "win/VyGuiWinBase.hpp"

namespace Vy {

// An event handle the loop waits on; when it is signalled 'handler' runs on the GUI thread.
struct GuiEventHandle
{
    HANDLE handle = nullptr;
    std::function<void()> handler;
};

// A typed-character shortcut of the main window.
struct GuiKeyHandle
{
    char key = 0;
    std::function<void()> handler;
};

struct GuiOptions
{
    std::vector<GuiEventHandle> events; // at most 63
    std::vector<GuiKeyHandle> keys;
    std::function<void()> updateHook; // at the start of every update pass; may be empty
    // The window's status line, when set: while its text is not empty it is shown in a
    // status bar along the window's bottom edge, and the panes take the rest.
    NPT<String8> status;
    uint32_t defaultWidth = 1200; // used when no valid saved placement exists
    uint32_t defaultHeight = 750;
};

// What one pass over the thread's waiting messages met.
struct GuiDispatched
{
    UINT last = 0;     // the last message dispatched (0: none)
    bool quit = false; // WM_QUIT was met, not dispatched; the pass ended there
    int quitCode = 0;
};

// At most this many timer messages run at one point of a pass.
inline constexpr int guiMaxDueTimers = 8;

// Dispatches the messages waiting for the calling thread without waiting for more, in the
// system's order (sent, posted, input, paint, timer), except that after each paint the
// timers then due run: in the system's order a burst of paints, such as the first paint of
// a window's hundred child windows when it is shown, holds every timer of the thread (and
// with them the program's own periodic work) until its end. Stops at WM_QUIT.
GuiDispatched guiDispatchWaitingMessages();

// Dispatches the calling thread's timer messages that are due (at most guiMaxDueTimers of
// them), and nothing else; returns how many ran. A quit met meanwhile (a timer that closed
// the main window) ends the pass and stays posted for the caller's loop.
int guiDispatchDueTimers();

// The main loop's wait for messages and event handles. It wakes on all events, touch and
// pointer input; a system that refuses that mask makes it fall back to the classic
// QS_ALLINPUT without touch and pointer input (one line on the log), and a wait that
// keeps failing is logged once and retried every 10 ms rather than spun on. 'waiter' is
// MsgWaitForMultipleObjects unless replaced.
struct GuiMessageWait
{
    static constexpr DWORD wakeMask = 0x1CBF;     // QS_ALLEVENTS | QS_TOUCH | QS_POINTER
    static constexpr DWORD fallbackMask = 0x04FF; // QS_ALLINPUT as every system knows it
    std::function<DWORD(DWORD, HANDLE const *, BOOL, DWORD, DWORD)> waiter;
    DWORD mask = wakeMask;
    bool failureLogged = false;

    GuiMessageWait();
    // The waiter's result; WAIT_FAILED only after the fallback was tried.
    DWORD wait(std::vector<HANDLE> const & handles);
};

// Registers the Win32 pane implementations and dialogs as the process's GUI host
// (guiStartImpl does so itself).
void installGuiWin();

// Builds the main window of the pane tree (with a status bar when options.status is set,
// shown while it has a text), restores its placement (saved under the
// store path + "Win": "main-dims.txt", "main-maximized.txt") and runs the message loop
// until the window is destroyed. Failures outside window procedures (a null root, a
// title node that is not a String8, start-up checks) leave it.
void guiStartImpl(NPT<String8> const & title, GuiPtr const & root, String8 const & store,
                  GuiOptions const & options = GuiOptions{});

// Destroys the main window; its state is saved and the loop ends as for a user close.
void closeMainWindow();

}

#endif
