// The slider pane: a trackbar of positions 0 to 1000 mapped onto the value range, with
// its caption and tick labels painted by the pane. The thumb follows the value only on
// update passes after the slider's inputs changed; dragging writes the value at every
// position change the control reports.

#include "gui/VyGuiLayout.hpp"
#include "win/VyGuiWinControl.hpp"
#include "win/VyGuiWinPanes.hpp"

#include <commctrl.h>

namespace Vy {

struct GuiSliderWin : GuiControlPane
{
    GuiSlider node;
    GuiSliderMap map;
    // The trackbar position last set by moveThumb or read in WM_HSCROLL. Both directions compare
    // with it, which keeps a change from echoing back.
    int32_t lastPos = 0;
    HWND trackbar = nullptr;
    Vec2I clientSize;

    explicit GuiSliderWin(GuiSlider const & pane) : node(pane), map(pane.range) { repaintOnPlace = true; }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        makeWrapper(this, parent, index, extStyle, visible);
    }
    // With the handle null, moveThumb still records the position but sends nothing.
    void controlsGone() override { trackbar = nullptr; }
    Vec2UI minimumSize() const override { return guiSliderMinSize(node); }
    GuiStretch stretchWanted() const override { return GuiStretch{true, false}; }
    void refreshIfChanged() override
    {
        if (!node.updateFlag || !node.updateFlag->checkUpdate())
            return;
        double const val = node.getter();
        // Compared as values, not positions: after a drag to 250 the setter got map.value(250),
        // and a getter returning just that leaves the thumb alone.
        if (val != map.value(lastPos))
            moveThumb(val);
    }

    void moveThumb(double val)
    {
        lastPos = map.position(val);
        // TBM_SETPOS raises no WM_HSCROLL, so moving the thumb from here doesn't call the setter.
        if (trackbar != nullptr)
            SendMessageW(trackbar, TBM_SETPOS, TRUE, lastPos);
    }

    void paintLabels(HDC dc)
    {
        HGDIOBJ const oldFont = SelectObject(dc, guiFont());
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        std::vector<GuiTextBox> const boxes = guiSliderTextBoxes(node, clientSize[0]);
        for (size_t ii = 0; ii < boxes.size(); ++ii) {
            GuiTextBox const & box = boxes[ii];
            RECT rect{box.rect.left, box.rect.top, box.rect.right, box.rect.bottom};
            std::wstring const text = toWide(box.text);
            // Box 0 is the caption only if the slider has a label; without one it is a tick label
            // and is drawn centred on a single line like the rest.
            bool const caption = ii == 0 && !node.label.empty();
            DrawTextW(dc, text.c_str(), int(text.size()), &rect,
                      caption ? (DT_WORDBREAK | DT_VCENTER) : (DT_CENTER | DT_SINGLELINE | DT_NOCLIP));
        }
        SelectObject(dc, oldFont);
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            wrapper = hwnd;
            trackbar = createControl(TRACKBAR_CLASSW, "", WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, 0, hwnd, 0);
            SendMessageW(trackbar, TBM_SETRANGEMIN, FALSE, 0);
            // The range must be set before moveThumb below, since a trackbar limits positions to
            // its range and starts with a maximum of 100. The line step of 10 is then 1% of the
            // travel and the page step of 100 is 10%.
            SendMessageW(trackbar, TBM_SETRANGEMAX, FALSE, 1000);
            SendMessageW(trackbar, TBM_SETLINESIZE, 0, 10);
            SendMessageW(trackbar, TBM_SETPAGESIZE, 0, 100);
            SendMessageW(trackbar, TBM_SETTICFREQ, WPARAM(guiSliderTickFrequency(node)), 0);
            if (!node.getter)
                throwBadFunctionCall();
            moveThumb(node.getter());
            return 0;
        case WM_SIZE: {
            clientSize = sizeOf(lParam);
            if (clientSize[0] * clientSize[1] != 0) {
                int const margin = int(node.sideMargin);
                // The margin comes off both sides: 200 pixels with a margin of 15 leave 170, while
                // 20 pixels would give -10 and are held at 0.
                MoveWindow(trackbar, margin, int(guiSliderTopRow(node)), std::max(0, clientSize[0] - 2 * margin), 30,
                           TRUE);
            }
            return 0;
        }
        case WM_HSCROLL: {
            HWND const from = reinterpret_cast<HWND>(lParam);
            // The position is asked of the control because wParam carries it only for the thumb
            // codes, not for keys or clicks in the channel.
            int32_t const pos = int32_t(SendMessageW(from != nullptr ? from : trackbar, TBM_GETPOS, 0, 0));
            // One drag can report the same position more than once, such as at its end; the setter
            // runs only when it differs. lastPos is updated first, so a refresh started by the
            // setter already compares with the new position.
            if (pos != lastPos) {
                lastPos = pos;
                if (!node.setter)
                    throwBadFunctionCall();
                node.setter(map.value(pos));
            }
            return 0;
        }
        case WM_PAINT: {
            PaintGuard const paint(hwnd);
            paintLabels(paint.dc());
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

GuiImplPtr makeGuiSliderWin(GuiSlider const & pane) { return std::make_shared<GuiSliderWin>(pane); }

}
