// The windowed containers: the group box frame, the adjustable split with its divider,
// and the scrolling list. Their arithmetic is gui/VyGuiLayout.hpp's.

#include "gui/VyGuiContainers.hpp"
#include "gui/VyGuiLayout.hpp"
#include "win/VyGuiWinControl.hpp"
#include "win/VyGuiWinPanes.hpp"
#include "win/VyGuiWinScroll.hpp"

namespace Vy {

// ---- Group box ----

// A titled frame in the parent's window; the contents are its siblings, placed inside it.
struct GuiGroupboxWin : GuiBaseImpl
{
    GuiGroupbox node;
    GuiImplPtr contents;
    HWND frame = nullptr;
    String8 store;

    // Builds the contents' object only; no window exists before makeWin, yet minimumSize and
    // stretchWanted can already be answered through it.
    explicit GuiGroupboxWin(GuiGroupbox const & pane) : node(pane) { contents = makeChildImpl(node.contents); }
    ~GuiGroupboxWin() override { destroyWindowOf(frame); }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override
    {
        store = storePath;
        // Making the pane again replaces the frame; without this the earlier one would stay behind
        // in the parent.
        destroyWindowOf(frame);
        frame = createControl(L"button", node.title, WS_CHILD | BS_GROUPBOX | (visible ? WS_VISIBLE : 0), 0,
                              static_cast<HWND>(parent), 0);
        (void)index;
        // The contents get the same parent as the frame and also the extended style, which the
        // frame itself is created without.
        contents->makeWin(parent, 1, storePath, extStyle, visible);
        // The frame lies below the contents so it never paints over them.
        SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    void unmakeWin() override
    {
        destroyWindowOf(frame);
        contents->unmakeWin();
    }
    Vec2UI minimumSize() const override { return guiGroupboxMinSize(contents->minimumSize()); }
    GuiStretch stretchWanted() const override { return contents->stretchWanted(); }
    void refreshIfChanged() override { contents->refreshIfChanged(); }
    void place(Vec2I pos, Vec2UI size) override
    {
        // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass for
        // an empty size. An empty size leaves frame and contents where they were.
        if (int64_t(size[0]) * int64_t(size[1]) <= 0)
            return;
        if (frame != nullptr)
            MoveWindow(frame, pos[0], pos[1], int(size[0]), int(size[1]), TRUE);
        Vec2I cpos;
        Vec2UI csize;
        guiGroupboxContents(pos, size, cpos, csize);
        contents->place(cpos, csize);
    }
    void setShown(bool shown) override
    {
        // Hiding the frame does not hide the contents, which are not its children, so both are
        // switched.
        if (frame != nullptr)
            ShowWindow(frame, shown ? SW_SHOW : SW_HIDE);
        contents->setShown(shown);
    }
};

// ---- Adjustable split ----

// The divider: a 3-pixel window the user drags with the left button alone.
struct GuiSplitWinDivider
{
    bool dragging = false;
    // Kept in screen coordinates because the divider itself moves during the drag; a position
    // relative to it would shift along with the window.
    POINT last{0, 0};
    GuiRect clip; // client coordinates of the split window

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_LBUTTONDOWN: {
            // An exact comparison, not a bit test: a press with Shift, Ctrl or another mouse
            // button held starts no drag.
            if (wParam != MK_LBUTTON)
                return 0;
            HWND const split = GetParent(hwnd);
            // Only the corner needs converting, since client and screen coordinates differ by an
            // offset; width and height are added to it unchanged.
            POINT corner{clip.left, clip.top};
            VY_ASSERT_WIN(ClientToScreen(split, &corner));
            RECT const screen{corner.x, corner.y, corner.x + clip.width(), corner.y + clip.height()};
            // The capture keeps mouse moves coming here once the pointer has left the narrow
            // divider, and the clip limits how far it can go.
            MouseConfineGuard confine(screen, hwnd);
            last = clientToScreen(hwnd, lParam);
            dragging = true;
            // Comes last, after everything that could throw. From here on the release is up to
            // WM_LBUTTONUP or WM_CAPTURECHANGED.
            confine.keep();
            return 0;
        }
        case WM_MOUSEMOVE: {
            // A move with an extra key or button held is skipped without updating last, so the
            // next accepted move covers the whole distance since.
            if (wParam != MK_LBUTTON || !dragging)
                return 0;
            POINT const now = clientToScreen(hwnd, lParam);
            int const dx = now.x - last.x, dy = now.y - last.y;
            last = now;
            // The step since the last move travels as two signed 16-bit words: -3 is packed as
            // 0xFFFD and the split's cast to int16_t gives -3 again. Both directions are sent and
            // the split picks its own.
            SendMessageW(GetParent(hwnd), WM_USER, 2, MAKELPARAM(WORD(int16_t(dx)), WORD(int16_t(dy))));
            return 0;
        }
        case WM_LBUTTONUP:
            if (dragging) {
                dragging = false;
                releaseMouseConfinement();
            }
            return 0;
        case WM_CAPTURECHANGED:
            // The capture can be lost without a button release, to another window or through the
            // message guard. The drag has to end then and the clip go, or the pointer would stay
            // confined.
            dragging = false;
            ClipCursor(nullptr);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

// Two panes with the divider between them, all children of the wrapper. A resize stores the client
// size, renews the divider's clip and runs layout; a drag comes back from the divider as WM_USER,
// changes the ratio and runs the same layout.
struct GuiSplitAdjWin : GuiControlPane
{
    GuiSplitAdj node;
    GuiImplPtr first, second;
    double ratio = 0.5;
    bool restoredPending = false; // ratio read from the file, not yet judged at a size
    // The divider window's extra pointer refers to this member, so it must not move while that
    // window exists.
    GuiSplitWinDivider divider;
    HWND dividerWindow = nullptr;
    Vec2I clientSize;
    String8 store;

    explicit GuiSplitAdjWin(GuiSplitAdj const & pane) : node(pane), ratio(pane.ratio)
    {
        first = makeChildImpl(node.pane0);
        second = makeChildImpl(node.pane1);
    }
    ~GuiSplitAdjWin() override
    {
        // An empty store means the pane was never made with a path, and then there is nowhere to
        // save the ratio.
        if (!store.empty())
            guiSaveStateFile(store + "split.txt", guiNumberText(ratio));
    }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override
    {
        // Read at the first making only: a pane made again keeps the ratio it had (a drag
        // since is not undone, and a bad file warns once).
        if (store.empty() && !storePath.empty())
            if (std::optional<double> const saved = guiRestoreState(storePath + "split.txt", &guiParseSplitRatio)) {
                ratio = *saved;
                restoredPending = true;
            }
        // Set after the test above, which uses an empty store as the sign of the first making, and
        // before makeWrapper, because WM_CREATE runs inside the creation and derives the
        // children's paths from it.
        store = storePath;
        makeWrapper(this, parent, index, extStyle, visible);
    }
    void controlsGone() override
    {
        // The divider goes with the wrapper, so dropping its handle is enough; the two panes are
        // told to let go of their own windows.
        dividerWindow = nullptr;
        first->unmakeWin();
        second->unmakeWin();
    }
    Vec2UI minimumSize() const override
    {
        return guiSplitAdjMinSize(node.horizontal, first->minimumSize(), second->minimumSize());
    }
    GuiStretch stretchWanted() const override
    {
        GuiStretch const aa = first->stretchWanted(), bb = second->stretchWanted();
        return GuiStretch{aa.x || bb.x, aa.y || bb.y};
    }
    void refreshIfChanged() override
    {
        first->refreshIfChanged();
        second->refreshIfChanged();
    }

    // The index of the split direction in a Vec2I or Vec2UI: 0 for panes side by side, 1 for panes
    // one above the other. The other direction is 1 - along().
    size_t along() const { return node.horizontal ? 0 : 1; }

    void layout()
    {
        size_t const ax = along();
        // Runs before the layout is computed, so the positions below come from the ratio that this
        // check returns.
        ratio = guiSplitAdjCheckRestored(restoredPending, ratio, node.ratio, clientSize[ax], first->minimumSize()[ax],
                                         second->minimumSize()[ax], store + "split.txt");
        GuiSplitAdjLayout const lay =
            guiSplitAdjLayout(clientSize[ax], ratio, first->minimumSize()[ax], second->minimumSize()[ax]);
        if (lay.ratio && !restoredPending) // a restored ratio is kept until judged
            ratio = *lay.ratio;
        // Clamped first because a negative value would turn into a huge unsigned one: -1 would
        // become 4294967295.
        uint32_t const across = uint32_t(std::max(clientSize[1 - ax], 0));
        if (node.horizontal) {
            first->place(Vec2I(0, 0), Vec2UI(lay.first, across));
            MoveWindow(dividerWindow, lay.divider, 0, int(lay.dividerLength), int(across), TRUE);
            second->place(Vec2I(lay.second, 0), Vec2UI(lay.secondLength, across));
        } else {
            first->place(Vec2I(0, 0), Vec2UI(across, lay.first));
            MoveWindow(dividerWindow, 0, lay.divider, int(across), int(lay.dividerLength), TRUE);
            second->place(Vec2I(0, lay.second), Vec2UI(across, lay.secondLength));
        }
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE: {
            wrapper = hwnd;
            // Each side gets its own path, so nested splits do not share a file: under the path
            // "a", a split in the first pane saves to "a_0split.txt" and this one to "asplit.txt".
            first->makeWin(hwnd, 0, store + "_0", WS_EX_CLIENTEDGE, true);
            second->makeWin(hwnd, 1, store + "_1", WS_EX_CLIENTEDGE, true);
            ChildWindowOptions opts;
            opts.cursor = systemCursor(node.horizontal ? IDC_SIZEWE : IDC_SIZENS);
            dividerWindow = createChildWindow(hwnd, 2, &divider, opts);
            return 0;
        }
        case WM_SIZE:
            clientSize = sizeOf(lParam);
            // Without an area nothing is placed, and a restored ratio goes on waiting for a size
            // at which it can be judged.
            if (clientSize[0] * clientSize[1] == 0)
                return 0;
            // The range open to the divider depends on the client size and both minimum sizes, so
            // it is renewed at each resize, ahead of the next drag.
            divider.clip = guiSplitAdjClip(node.horizontal, clientSize, first->minimumSize()[along()],
                                           second->minimumSize()[along()]);
            layout();
            return 0;
        case WM_USER: {
            int const movement = node.horizontal ? int16_t(LOWORD(lParam)) : int16_t(HIWORD(lParam));
            if (movement == 0)
                return 0;
            restoredPending = false; // the user's own choice from now on
            // Kept for the case that the layout returns no ratio for the dragged position: the
            // step is then undone by going back to this value.
            double const before = ratio;
            ratio = guiSplitAdjDragged(ratio, movement, clientSize[along()]);
            GuiSplitAdjLayout const lay = guiSplitAdjLayout(clientSize[along()], ratio, first->minimumSize()[along()],
                                                            second->minimumSize()[along()]);
            ratio = lay.ratio.value_or(before);
            layout();
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

// ---- Scrolling split ----

struct GuiSplitScrollWin : GuiControlPane
{
    GuiSplitScroll node;
    std::vector<GuiImplPtr> rows;
    // Parallel to rows: whether the last layout left the row visible. Only visible rows are
    // refreshed at an update pass.
    std::vector<bool> shown;
    Vec2I clientSize;
    String8 store;
    // The offset of the view from the top of the list, in the units of the scroll bar; taken from
    // the bar after each change, so it is a position Windows accepted.
    int32_t scrollPos = 0;

    explicit GuiSplitScrollWin(GuiSplitScroll const & pane) : node(pane) { buildRows(); }

    void buildRows()
    {
        if (!node.getPanes)
            throwBadFunctionCall();
        // Fetched before the lists are cleared, so a getPanes that throws leaves the present rows
        // in place.
        GuiPtrs const panes = node.getPanes();
        rows.clear();
        shown.clear();
        for (GuiPtr const & pane : panes) {
            rows.push_back(makeChildImpl(pane));
            shown.push_back(false);
        }
    }

    void makeRows()
    {
        // Rows start hidden, as they have no position yet; layout shows those that fall inside the
        // view.
        for (size_t ii = 0; ii < rows.size(); ++ii)
            rows[ii]->makeWin(wrapper, unsigned(ii), store + "_" + toStr(ii), 0, false);
    }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override
    {
        store = storePath;
        // The window is created here and not through makeWrapper because it needs the WS_VSCROLL
        // style as well.
        destroyWindowOf(wrapper);
        ChildWindowOptions opts;
        opts.style = WS_VSCROLL;
        opts.extStyle = extStyle;
        opts.visible = visible;
        wrapper = createChildWindow(static_cast<HWND>(parent), index, this, opts);
    }
    void controlsGone() override
    {
        for (GuiImplPtr const & row : rows)
            row->unmakeWin();
        // With the flags cleared, the next layout treats each visible row as newly shown and
        // refreshes it first.
        std::fill(shown.begin(), shown.end(), false);
    }
    Vec2UI minimumSize() const override
    {
        uint32_t widest = 0;
        for (GuiImplPtr const & row : rows)
            widest = std::max(widest, row->minimumSize()[0]);
        // The widest row plus the scroll bar, which lies outside the client area: a row of 200 and
        // a bar of 17 ask for 217. The height is a fixed 256, since the rows can be scrolled.
        return Vec2UI(widest + uint32_t(GetSystemMetrics(SM_CXVSCROLL)), 256);
    }
    GuiStretch stretchWanted() const override
    {
        GuiStretch ret{false, true};
        for (GuiImplPtr const & row : rows)
            ret.x = ret.x || row->stretchWanted().x;
        return ret;
    }

    std::vector<uint32_t> rowHeights() const
    {
        std::vector<uint32_t> heights;
        for (GuiImplPtr const & row : rows)
            heights.push_back(row->minimumSize()[1]);
        return heights;
    }

    void layout()
    {
        if (clientSize[1] <= 0 || wrapper == nullptr)
            return;
        std::vector<uint32_t> const heights = rowHeights();
        std::vector<GuiScrollRow> const places = guiScrollRows(heights, node.spacing, scrollPos, clientSize[1]);
        for (size_t ii = 0; ii < rows.size(); ++ii) {
            if (!places[ii].shown) {
                rows[ii]->setShown(false);
                shown[ii] = false;
                continue;
            }
            rows[ii]->place(Vec2I(0, places[ii].top), Vec2UI(guiSizeLess(clientSize[0], 5), heights[ii]));
            // A row outside the view missed the update passes, so it catches up before it is
            // shown; in the other order it would appear with old contents.
            if (!shown[ii])
                rows[ii]->refreshIfChanged();
            rows[ii]->setShown(true);
            shown[ii] = true;
        }
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        // SIF_DISABLENOSCROLL greys the bar when all rows fit instead of removing it, so the
        // client width does not change with the number of rows.
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        info.nMin = 0;
        info.nMax = guiScrollRangeMax(heights, node.spacing);
        info.nPage = UINT(clientSize[1]);
        info.nPos = scrollPos;
        SetScrollInfo(wrapper, SB_VERT, &info, TRUE);
        // Windows limits the position to nMax - nPage + 1, so it is read back: with a maximum of
        // 999 and a page of 400, a position of 700 becomes 600.
        info.fMask = SIF_ALL;
        GetScrollInfo(wrapper, SB_VERT, &info);
        scrollPos = info.nPos;
    }

    void refreshIfChanged() override
    {
        if (node.updateFlag && node.updateFlag->checkUpdate()) {
            // The old rows give up their windows before buildRows drops the objects. New windows
            // follow only if the list itself has one; otherwise WM_CREATE makes them later.
            for (GuiImplPtr const & row : rows)
                row->unmakeWin();
            buildRows();
            if (wrapper != nullptr) {
                makeRows();
                layout();
            }
        }
        for (size_t ii = 0; ii < rows.size(); ++ii)
            if (shown[ii])
                rows[ii]->refreshIfChanged();
    }

    void scroll(WPARAM request)
    {
        int32_t const before = scrollPos;
        int32_t const target = scrollTargetOf(wrapper, request, scrollPos, clientSize[1]);
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_POS;
        info.nPos = target;
        SetScrollInfo(wrapper, SB_VERT, &info, TRUE);
        info.fMask = SIF_ALL;
        GetScrollInfo(wrapper, SB_VERT, &info);
        scrollPos = info.nPos;
        // Compared after Windows has limited the target, so scrolling on at either end of the list
        // causes no layout and no repaint.
        if (scrollPos != before) {
            layout();
            InvalidateRect(wrapper, nullptr, TRUE);
        }
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            // Needed this early because makeRows uses wrapper as the parent while the creating
            // call in makeWin has not yet returned the handle.
            wrapper = hwnd;
            buildRows();
            makeRows();
            // The answer is dropped on purpose: the rows have just been built from getPanes, so an
            // update flagged before this moment needs no second build.
            if (node.updateFlag)
                node.updateFlag->checkUpdate();
            return 0;
        case WM_SIZE:
            clientSize = sizeOf(lParam);
            if (clientSize[0] * clientSize[1] > 0) {
                layout();
                // The list is placed without repainting, and a list made anew (a page shown
                // again) starts visible at no size: nothing would draw its frame and scroll
                // bar at the new size (they stayed blank, or at the old size, until a tab
                // change repainted everything). Its frame, background and rows are drawn again.
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            }
            return 0;
        case WM_VSCROLL:
            scroll(wParam);
            return 0;
        case WM_MOUSEWHEEL:
            scrollLineByWheel(hwnd, wParam);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

GuiImplPtr makeGuiGroupboxWin(GuiGroupbox const & pane) { return std::make_shared<GuiGroupboxWin>(pane); }
GuiImplPtr makeGuiSplitAdjWin(GuiSplitAdj const & pane) { return std::make_shared<GuiSplitAdjWin>(pane); }
// The constructor already calls getPanes, so the rows' objects are built during this call and a
// missing getPanes raises here.
GuiImplPtr makeGuiSplitScrollWin(GuiSplitScroll const & pane) { return std::make_shared<GuiSplitScrollWin>(pane); }

}
