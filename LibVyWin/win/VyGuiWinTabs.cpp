// The tabs pane: a system tab control with one pane per tab, of which only the selected
// tab's pane has windows. The pane lies in a page window over the tab control's display
// area, which scrolls it vertically when the area is less high than the pane's minimum
// (the scroll bar shows only then), so a small window keeps every control reachable. The
// selected tab is kept in "currPane.txt" under the pane's store path; a saved index that
// is negative, not a number or out of range selects the first tab.

#include "gui/VyGuiContainers.hpp"
#include "gui/VyGuiLayout.hpp"
#include "win/VyGuiWinControl.hpp"
#include "win/VyGuiWinPanes.hpp"
#include "win/VyGuiWinScroll.hpp"

#include <commctrl.h>

namespace Vy {

struct GuiTabsWin;

// The page window: the selected pane's parent, scrolling it (messages to GuiTabsWin).
struct GuiTabPageWin
{
    GuiTabsWin * tabs = nullptr;
    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

struct GuiTabsWin : GuiControlPane
{
    GuiTabs node;
    HWND tabControl = nullptr;
    GuiTabPageWin pageObj;
    HWND page = nullptr;
    int32_t scrollPos = 0;
    bool layingOut = false;
    std::vector<GuiImplPtr> panes;
    uint32_t current = 0;
    Vec2I clientSize;
    GuiRect display;
    String8 store;

    explicit GuiTabsWin(GuiTabs const & pane) : node(pane)
    {
        VY_ASSERT_M(!node.tabs.empty(), "tabs pane without tabs");
        for (GuiTabDef const & tab : node.tabs)
            panes.push_back(makeChildImpl(tab.node));
        pageObj.tabs = this;
    }

    ~GuiTabsWin() override
    {
        if (!store.empty())
            guiSaveStateFile(store + "currPane.txt", guiNumberText(current));
    }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override
    {
        if (store.empty() && !storePath.empty()) {
            size_t const count = node.tabs.size();
            if (std::optional<uint32_t> const idx =
                    guiRestoreState(storePath + "currPane.txt",
                                    [count](String8 const & text) { return guiParseTabIndex(text, count); }))
                current = *idx;
        }
        store = storePath;
        makeWrapper(this, parent, index, extStyle, visible);
    }
    void controlsGone() override
    {
        tabControl = nullptr;
        page = nullptr;
        panes[current]->unmakeWin();
    }
    Vec2UI minimumSize() const override
    {
        VY_ASSERT(panes.size() == node.tabs.size());
        std::vector<GuiTabPageMin> pages;
        for (GuiImplPtr const & pane : panes)
            pages.push_back(
                GuiTabPageMin{pane->minimumSize(), dynamic_cast<GuiTabsWin const *>(pane.get()) == nullptr});
        return guiTabsMinSize(node.tabs, pages, uint32_t(GetSystemMetrics(SM_CXVSCROLL)));
    }
    GuiStretch stretchWanted() const override
    {
        GuiStretch ret{false, true};
        for (GuiImplPtr const & pane : panes)
            ret.x = ret.x || pane->stretchWanted().x;
        return ret;
    }
    void refreshIfChanged() override { panes[current]->refreshIfChanged(); }

    void placeCurrent()
    {
        Vec2I pos;
        Vec2UI size;
        guiTabPanePlace(display, node.tabs[current], pos, size);
        if (page == nullptr)
            return;
        MoveWindow(page, pos[0], pos[1], int(size[0]), int(size[1]), TRUE);
        layoutPage();
    }

    // The selected pane in the page window: filling it, or at its minimum height scrolled
    // by the scroll bar. Showing or hiding the bar resizes the page's client area, which
    // comes back here (layingOut) and is then read again.
    void layoutPage()
    {
        if (page == nullptr || layingOut)
            return;
        layingOut = true;
        uint32_t const minHeight = panes[current]->minimumSize()[1];
        RECT client{};
        GetClientRect(page, &client);
        GuiTabPageLayout lay = guiTabPageLayout(minHeight, client.bottom, scrollPos);
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        info.nMax = lay.scrolls ? int(minHeight) - 1 : 0;
        info.nPage = lay.scrolls ? UINT(client.bottom) : 1;
        info.nPos = lay.scrollPos;
        SetScrollInfo(page, SB_VERT, &info, TRUE);
        GetClientRect(page, &client);
        lay = guiTabPageLayout(minHeight, client.bottom, scrollPos);
        if (lay.scrolls) {
            info.nMax = int(minHeight) - 1;
            info.nPage = UINT(client.bottom);
            info.nPos = lay.scrollPos;
            SetScrollInfo(page, SB_VERT, &info, TRUE);
        }
        scrollPos = lay.scrollPos;
        layingOut = false;
        if (client.right > 0 && client.bottom > 0)
            panes[current]->place(Vec2I(0, lay.top), Vec2UI(uint32_t(client.right), lay.height));
    }

    void scrollPage(WPARAM request)
    {
        RECT client{};
        GetClientRect(page, &client);
        int32_t const before = scrollPos;
        scrollPos = scrollTargetOf(page, request, scrollPos, client.bottom);
        if (scrollPos != before) {
            layoutPage();
            RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
    }

    void makeCurrent(bool visible)
    {
        scrollPos = 0;
        panes[current]->makeWin(page, current + 1, store + "_" + toStr(current), 0, visible);
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            wrapper = hwnd;
            VY_ASSERT_M(current < node.tabs.size(), toStr(current));
            {
                ChildWindowOptions opts;
                opts.style = WS_VSCROLL | WS_CLIPCHILDREN;
                page = createChildWindow(hwnd, 0, &pageObj, opts);
            }
            makeCurrent(true);
            tabControl = createControl(WC_TABCONTROLW, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, hwnd, 0);
            for (size_t ii = 0; ii < node.tabs.size(); ++ii) {
                std::wstring text = toWide(node.tabs[ii].label);
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = text.data();
                SendMessageW(tabControl, TCM_INSERTITEMW, ii, reinterpret_cast<LPARAM>(&item));
            }
            SendMessageW(tabControl, TCM_SETCURSEL, current, 0);
            // The panes lie above the tab control, which draws around them.
            SetWindowPos(tabControl, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            return 0;
        case WM_SIZE:
            clientSize = sizeOf(lParam);
            if (clientSize[0] * clientSize[1] > 0) {
                MoveWindow(tabControl, 0, 0, clientSize[0], clientSize[1], TRUE);
                RECT rect{0, 0, clientSize[0], clientSize[1]};
                SendMessageW(tabControl, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rect));
                display = GuiRect{rect.left, rect.top, rect.right, rect.bottom};
                placeCurrent();
            }
            return 0;
        case WM_NOTIFY: {
            NMHDR const * hdr = reinterpret_cast<NMHDR const *>(lParam);
            if (hdr->hwndFrom == tabControl && hdr->code == UINT(TCN_SELCHANGE)) {
                LRESULT const sel = SendMessageW(tabControl, TCM_GETCURSEL, 0, 0);
                if (sel >= 0 && size_t(sel) < node.tabs.size() && uint32_t(sel) != current) {
                    panes[current]->unmakeWin();
                    current = uint32_t(sel);
                    makeCurrent(true);
                    placeCurrent();
                    panes[current]->refreshIfChanged();
                    // Everything drawn again, the frames and scroll bars of the page's windows
                    // too: a scrolling list made into the page kept its scroll bar undrawn.
                    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
                }
                return 0;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

LRESULT GuiTabPageWin::wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        tabs->layoutPage();
        return 0;
    case WM_VSCROLL:
        tabs->scrollPage(wParam);
        return 0;
    case WM_MOUSEWHEEL:
        scrollLineByWheel(hwnd, wParam);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

GuiImplPtr makeGuiTabsWin(GuiTabs const & pane) { return std::make_shared<GuiTabsWin>(pane); }

}
