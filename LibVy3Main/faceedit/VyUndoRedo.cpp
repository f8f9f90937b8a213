/*
 * Records faces in a ring and moves the current face back and forth through it. The hook pushes
 * the face whenever an input has changed; Undo and Redo push it too, then move the 'next' counter
 * and copy an entry out, leaving the entries in place. A push that finds the face nearly equal to
 * the newest entry does nothing. The steps rely on this: the face they write back triggers the
 * hook again, and recording it would wipe out the redo entries.
 */
#include "faceedit/VyUndoRedo.hpp"

#include "dataflow/VyDataflowSaved.hpp"
#include "gui/VyGuiApiText.hpp"

#include <algorithm>
#include <cmath>

VY_DFG_SAVED_TYPE(Vy::UndoRedo)

namespace Vy {

// One empty texture at index 0 is what the zeroed detailOf of a new history refers to, so the
// default passes detailsValid().
UndoRedo::UndoRedo() : details(1) {}

Face3 UndoRedo::entry(uint64_t counter) const
{
    // The mask works as a remainder because size is a power of two: counter 35 lands in slot 3.
    size_t const slot = counter & (size - 1);
    Face3 face;
    face.coord = coords[slot];
    face.detail = details.at(detailOf[slot]);
    return face;
}

void UndoRedo::setSlot(size_t slot, Face3 const & face)
{
    // The texture's index, sharing an equal texture already held (sizes compared first).
    auto const same = std::find_if(details.begin(), details.end(), [&face](std::vector<uint8_t> const & held) {
        return held.size() == face.detail.size() && held == face.detail;
    });
    // When nothing matches, this is the old length, which is just where push_back puts the new
    // texture.
    uint32_t index = uint32_t(same - details.begin());
    if (same == details.end())
        details.push_back(face.detail);
    // The slot is rewritten before the textures in use are gathered, so its former texture can be
    // dropped if no other slot names it.
    coords[slot] = face.coord;
    detailOf[slot] = index;
    // Drop the textures no slot names any more (never the empty one), keeping the order.
    std::vector<bool> used(details.size(), false);
    used[0] = true;
    for (uint32_t const ii : detailOf)
        used[ii] = true;
    // Maps old indices to new ones. If texture 1 of three is unused, 'moved' is 0, 0, 1: texture 2
    // shifts to place 1 and the slots naming 2 are changed to 1.
    std::vector<uint32_t> moved(details.size(), 0);
    uint32_t kept = 0;
    for (size_t ii = 0; ii < details.size(); ++ii) {
        if (!used[ii])
            continue;
        moved[ii] = kept;
        // Moving a vector onto itself could lose its contents, so entries already in place are
        // skipped.
        if (kept != ii)
            details[kept] = std::move(details[ii]);
        ++kept;
    }
    details.resize(kept);
    for (uint32_t & ii : detailOf)
        ii = moved[ii];
}

bool UndoRedo::push(Face3 const & face)
{
    // An empty history has no newest entry to compare with, so its first face is stored
    // unconditionally.
    if (next != first) {
        size_t const newest = (next - 1) & (size - 1);
        double sum = 0.0;
        for (size_t pp = 0; pp < 4; ++pp) {
            std::vector<float> const & aa = coords[newest].crd[pp];
            std::vector<float> const & bb = face.coord.crd[pp];
            VY_ASSERT_M(aa.size() == bb.size(), "undo history: coordinate part sizes differ");
            for (size_t ii = 0; ii < aa.size(); ++ii) {
                double const dd = static_cast<double>(aa[ii] - bb[ii]);
                sum += dd * dd;
            }
        }
        // The fixed 130 is the standard number of values, whatever the parts' lengths.
        if (std::sqrt(sum * (1.0 / 130.0)) < 0.1 && details[detailOf[newest]] == face.detail)
            return false;
    }
    // A full ring gives up its oldest entry. When first reaches 32, all counters drop by 32
    // together, which keeps their slots: next = 63 becomes 31, and both mean slot 31.
    if (next - first == size) {
        first += 1;
        if (first == size) {
            first = 0;
            next -= size;
            validEub -= size;
        }
    }
    setSlot(next & (size - 1), face);
    next += 1;
    validEub = next;
    return true;
}

bool UndoRedo::countersValid() const
{
    // The order tests come first, so the unsigned differences after them cannot wrap.
    return first <= next && next <= validEub && next - first <= size && validEub - first <= size && first < size;
}

bool UndoRedo::detailsValid() const
{
    // The limit is one texture for each of the 32 slots plus the empty one.
    if (details.empty() || !details[0].empty() || details.size() > size + 1)
        return false;
    return std::all_of(detailOf.begin(), detailOf.end(), [this](uint32_t ii) { return ii < details.size(); });
}

void vyRecordCheck(UndoRedo const & ur)
{
    if (!ur.countersValid())
        throw VyException("Undo history counters out of range",
                          toStr(ur.first) + "," + toStr(ur.next) + "," + toStr(ur.validEub));
    if (!ur.detailsValid())
        throw VyException("Undo history names a detail texture it does not hold", toStr(ur.details.size()));
}

bool undoStep(UndoRedo & ur, Face3 & current)
{
    if (ur.next == ur.first)
        return false;
    // Records an edit the hook has not yet seen, so that Redo can bring it back.
    ur.push(current);
    // The newest entry is the current face itself, so a step back needs at least two entries.
    if (ur.next <= ur.first + 1)
        return false;
    // With entries A and B, next goes from 2 to 1 and A is shown; validEub stays 2, which keeps B
    // for Redo.
    ur.next -= 1;
    current = ur.entry(ur.next - 1);
    return true;
}

bool redoStep(UndoRedo & ur, Face3 & current)
{
    if (ur.next == ur.validEub)
        return false;
    if (ur.push(current))
        return false; // an unrecorded edit: recorded, the redo entries are gone
    // At this point 'next' is the counter of the oldest redo entry; raising it afterwards makes
    // that entry the newest of the undo history.
    current = ur.entry(ur.next);
    ur.next += 1;
    return true;
}

namespace {
namespace VY_LOCAL {

// One action: the history for writing, the current face from copies of the inputs, the
// step, and the shown face written back (coordinate first, then detail).
void runStep(IPT<UndoRedo> const & history, IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
             bool (*step)(UndoRedo &, Face3 &))
{
    UndoRedo & ur = history.ref();
    Face3 current;
    current.detail = detail.cref();
    current.coord = coord.cref();
    // When the step declines, the inputs are not written and so not marked as changed.
    if (step(ur, current)) {
        coord.set(current.coord);
        detail.set(current.detail);
    }
}

}
}

SamGuiUndo sam3GuiUndo(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail, String8 const & store)
{
    // A restored history with bad counters or bad entries fails its record check while it
    // is read, so the input keeps the default and one warning is logged.
    IPT<UndoRedo> history = makeSavedIPT(UndoRedo(), store, true);
    // Joining both inputs in one node lets a single flag notice a change of either.
    OPT<Face3> current = link2<Face3, Sam3Coord, std::vector<uint8_t>>(
        coord, detail, [](Sam3Coord const & cc, std::vector<uint8_t> const & dd) {
            Face3 face;
            face.coord = cc;
            face.detail = dd;
            return face;
        });
    std::shared_ptr<DirtyFlag> changed = makeDirtyFlag(current.node);
    std::function<void()> hook = [history, current, changed]() {
        if (changed->checkUpdate())
            history.ref().push(current.cref());
    };
    // Records the starting face, without which the first edit would have nothing to go back to.
    hook();
    GuiPtr undoButton =
        guiButton("Undo", [history, coord, detail]() { VY_LOCAL::runStep(history, coord, detail, undoStep); });
    GuiPtr redoButton =
        guiButton("Redo", [history, coord, detail]() { VY_LOCAL::runStep(history, coord, detail, redoStep); });
    GuiPtr pane =
        guiSplitV({guiSplitH({undoButton, guiText("Undo last face edit (not including expression or texture)")}),
                   guiSplitH({redoButton, guiText("Redo last undo if no other face edits have been done since")})});
    return SamGuiUndo{pane, hook, history};
}

}
