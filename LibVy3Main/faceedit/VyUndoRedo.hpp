// The face-edit history: a ring of the last 32 faces (coordinate and detail bytes) with
// Undo and Redo, and the Undo pane with the update hook that records every change of the
// current face.
//
// Counters: the entry of counter value n is slot n & 31; entries first .. next - 1 are
// the undo history (newest at next - 1), next .. validEub - 1 the redo entries. The ring
// keeps first <= next <= validEub, next - first <= 32, validEub - first <= 32 and
// first <= 31.
//
// Detail textures (up to 64 MiB each) are held once per distinct texture: each slot
// names one entry of 'details', whose entry 0 is the empty texture (no detail), and a
// texture no slot names any more is dropped. So the history, in memory and in its file,
// costs 32 coordinates plus the distinct textures, not 32 copies of a texture.
//
// The history is a persisted input (binary, "<store>.bin"); a restored history that
// breaks these invariants, names a texture that is not there, or holds an entry whose
// coordinate is not of the standard sizes or not finite, is replaced by the default
// with one warning. So is a file of the earlier layout (one detail copy per entry),
// whose type signature differs.
//
// Everything runs on the GUI thread: the hook from the host's update pass, the actions
// from button messages.
#ifndef VY_UNDO_REDO_HPP
#define VY_UNDO_REDO_HPP

#include "dataflow/VyDataflow.hpp"
#include "face/Vy3Face.hpp"
#include "gui/VyGuiApi.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Vy {

struct UndoRedo
{
    static constexpr uint64_t size = 32;

    std::array<Sam3Coord, size> coords;        // per slot; the mean coordinate at first
    std::array<uint32_t, size> detailOf{};     // per slot: its texture's index in 'details'
    std::vector<std::vector<uint8_t>> details; // the distinct textures; [0] is empty
    uint64_t first = 0;
    uint64_t next = 0;
    uint64_t validEub = 0;

    UndoRedo();

    // The face of a counter value (slot counter & 31).
    Face3 entry(uint64_t counter) const;

    // Records 'face' unless it is within an RMS of 0.1 (over the fixed 130 values) of the
    // newest entry with equal detail bytes; true when stored. Every record drops the redo
    // entries. Parts of other lengths than the newest entry's are an internal error,
    // raised before anything changes.
    bool push(Face3 const & face);

    // Whether the counters keep the ring's invariants.
    bool countersValid() const;
    // Whether 'details' starts with the empty texture and every slot names one of them.
    bool detailsValid() const;

    bool operator==(UndoRedo const &) const = default;

private:
    void setSlot(size_t slot, Face3 const & face);
};
VY_RECORD(UndoRedo, coords, detailOf, details, first, next, validEub)

// Raises unless the counters keep the invariants and the slots name textures that are
// there (a restored history is then the default).
void vyRecordCheck(UndoRedo const & ur);

// The Undo and Redo actions on a history and the current face. The current face is
// recorded first; true when 'current' was replaced by the face to show.
bool undoStep(UndoRedo & ur, Face3 & current);
bool redoStep(UndoRedo & ur, Face3 & current);

struct SamGuiUndo
{
    GuiPtr pane;
    std::function<void()> updateHook; // install as the GUI host's update hook
    IPT<UndoRedo> history;            // the persisted history input
};

// The Undo pane over the two face inputs; 'store' is the history's settings path without
// extension. The hook has run once when this returns (the start-up face is recorded).
SamGuiUndo sam3GuiUndo(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail, String8 const & store);

}

#endif
