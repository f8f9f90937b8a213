// The window dump of the GUI check programs: every 100 ms (on any message loop of the GUI
// thread, modal ones included) a text describing every window of the thread is written to
// a file when it changed, so that a script driving the program with synthetic input can
// see what the program shows. A tick while a window of the thread waits to be painted
// writes nothing (for up to two seconds of such ticks), so a dump tells of windows that
// have drawn.
//
// The text: a head line "capture=<hwnd>\tclip=<l,t,r,b>\tscreen=<w,h>\tfocus=<hwnd>\t
// process=<id>\tforeground=<hwnd>" (the focused window, the process's id, the system's
// foreground window), then one line per window, each top-level window followed by its
// descendants, of tab-separated key=value fields: hwnd, parent, class, rect (screen pixels
// l,t,r,b), visible, enabled, id, vscroll=1 when its vertical scroll bar shows, then for
// buttons check and style, for trackbars pos and max, for progress bars pos and max, for
// edit controls sel (the selection's start and end), for tab controls cursel and items (the
// tabs' screen rectangles separated by ';'), and last text, with line breaks and tabs
// written as \n, \r and \t. GUI thread only.
#ifndef VY_GUI_WIN_DUMP_HPP
#define VY_GUI_WIN_DUMP_HPP

#include "win/VyGuiWinBase.hpp"

#include <functional>
#include <vector>

namespace Vy {

// The top-level windows of the calling thread, each followed by all its descendants.
std::vector<HWND> threadWindows();

// A value as one field of a dump line: line breaks and tabs written as \n, \r and \t.
String8 dumpFieldText(String8 const & text);

// The dump text described above, for the windows of the calling thread.
String8 windowDumpText();

// Starts the timer that writes windowDumpText() to 'path' whenever it changed, then calls
// 'afterDump' (if any) on the same tick. Failures of a tick are ignored (the next tick
// tries again); 'afterDump' handles its own.
void startWindowDump(String8 const & path, std::function<void()> afterDump = {});

}

#endif
