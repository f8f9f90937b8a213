/*
 * Turns a vertical scroll message into a new position: the low word of its wParam becomes a
 * request, which guiScrollTarget resolves against the bar's current state.
 */
#include "win/VyGuiWinScroll.hpp"

namespace Vy {

GuiScrollRequest scrollRequestOf(WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        return GuiScrollRequest::lineUp;
    case SB_LINEDOWN:
        return GuiScrollRequest::lineDown;
    case SB_PAGEUP:
        return GuiScrollRequest::pageUp;
    case SB_PAGEDOWN:
        return GuiScrollRequest::pageDown;
    case SB_THUMBTRACK:
        return GuiScrollRequest::thumbTrack;
    case SB_TOP:
        return GuiScrollRequest::top;
    case SB_BOTTOM:
        return GuiScrollRequest::bottom;
    default:
        return GuiScrollRequest::other;
    }
}

int32_t scrollTargetOf(HWND hwnd, WPARAM wParam, int32_t pos, int32_t page)
{
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    // nTrackPos carries the full 32-bit drag position; the message's own high word has only 16
    // bits.
    GetScrollInfo(hwnd, SB_VERT, &info);
    return guiScrollTarget(scrollRequestOf(wParam), pos, page, info.nTrackPos, info.nMax);
}

void scrollLineByWheel(HWND hwnd, WPARAM wheelParam)
{
    // Only the sign counts: deltas of -120 and -360 both send one SB_LINEDOWN.
    SendMessageW(hwnd, WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(wheelParam) < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
}

}
