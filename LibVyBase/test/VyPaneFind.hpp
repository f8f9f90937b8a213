// Test helper: walks a pane description tree (not its implementations) to find panes by
// kind and label, so tests can check a panel's contents and drive its bound functions.
#ifndef VY_PANE_FIND_HPP
#define VY_PANE_FIND_HPP

#include "gui/VyGuiApi.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace VyTest {

// Every pane of the tree, depth first, parents before children; dynamic panes are made once.
inline void forEachPane(Vy::GuiPtr const & pane, std::function<void(Vy::GuiPtr const &)> const & fn)
{
    if (!pane)
        return;
    fn(pane);
    using namespace Vy;
    if (auto const * split = dynamic_cast<GuiSplit const *>(pane.get()))
        for (GuiPtr const & child : split->panes.m_data)
            forEachPane(child, fn);
    else if (auto const * box = dynamic_cast<GuiGroupbox const *>(pane.get()))
        forEachPane(box->contents, fn);
    else if (auto const * tabs = dynamic_cast<GuiTabs const *>(pane.get()))
        for (GuiTabDef const & tab : tabs->tabs)
            forEachPane(tab.node, fn);
    else if (auto const * scroll = dynamic_cast<GuiSplitScroll const *>(pane.get()))
        for (GuiPtr const & child : scroll->getPanes())
            forEachPane(child, fn);
    else if (auto const * dyn = dynamic_cast<GuiDynamic const *>(pane.get()))
        forEachPane(dyn->makePane(), fn);
    else if (auto const * sel = dynamic_cast<GuiSelect const *>(pane.get()))
        for (GuiPtr const & child : sel->panes)
            forEachPane(child, fn);
    else if (auto const * adj = dynamic_cast<GuiSplitAdj const *>(pane.get())) {
        forEachPane(adj->pane0, fn);
        forEachPane(adj->pane1, fn);
    }
}

template<class T>
std::vector<std::shared_ptr<T>> panesOf(Vy::GuiPtr const & root)
{
    std::vector<std::shared_ptr<T>> ret;
    forEachPane(root, [&](Vy::GuiPtr const & p) {
        if (auto typed = std::dynamic_pointer_cast<T>(p))
            ret.push_back(typed);
    });
    return ret;
}

inline std::vector<Vy::String8> checkboxLabels(Vy::GuiPtr const & root)
{
    std::vector<Vy::String8> ret;
    for (auto const & box : panesOf<Vy::GuiCheckbox>(root))
        ret.push_back(box->label);
    return ret;
}

// The one pane of the kind whose label (title for group boxes, text for text panes) is this.
template<class T>
std::shared_ptr<T> paneLabelled(Vy::GuiPtr const & root, Vy::String8 const & label)
{
    std::shared_ptr<T> found;
    int count = 0;
    for (auto const & p : panesOf<T>(root)) {
        bool match = false;
        if constexpr (requires { p->label; })
            match = p->label == label;
        else if constexpr (requires { p->title; })
            match = p->title == label;
        else if constexpr (requires { p->content; })
            match = p->content.cref() == label;
        if (match) {
            found = p;
            ++count;
        }
    }
    EXPECT_EQ(count, 1) << "panes labelled " << label;
    return found;
}

}

#endif
