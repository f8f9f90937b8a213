// What the scrolling panes (the scrolling list, a tab's page) share: the request of a
// scroll bar's message and the mouse wheel. GUI thread only.
#ifndef VY_GUI_WIN_SCROLL_HPP
#define VY_GUI_WIN_SCROLL_HPP

#include "gui/VyGuiLayout.hpp"

#include <windows.h>

namespace Vy {

// The request of a WM_VSCROLL message, from its wParam (other for codes without one).
GuiScrollRequest scrollRequestOf(WPARAM wParam);
// The position a WM_VSCROLL message (its wParam) asks of the window's vertical scroll bar,
// now at 'pos' with pages of 'page' pixels (guiScrollTarget over the bar's range and track).
int32_t scrollTargetOf(HWND hwnd, WPARAM wParam, int32_t pos, int32_t page);
// A turn of the mouse wheel (a WM_MOUSEWHEEL's wParam) scrolls the window by one line up
// or down: a WM_VSCROLL sent to the window itself.
void scrollLineByWheel(HWND hwnd, WPARAM wheelParam);

}

#endif
