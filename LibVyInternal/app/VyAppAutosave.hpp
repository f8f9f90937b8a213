// The autosave of the current face: the face coordinate, its detail texture and the undo
// history are written to the settings folder as one set of files (VyFileSet) at most once
// per interval after they change, so a crash or a killed process loses at most the last
// interval of work, and a restore never takes a mix of two saves.
//
// The values are taken on the GUI thread; the files are written on a thread of its own (a
// save flushes each file to the disk, tens of milliseconds on a slow disk, which the window
// must not wait for), one save at a time, and its outcome is taken up by a later tick.
//
// A save that fails (a full disk, a folder that cannot be written, a file-size limit)
// keeps the last set on disk, is not counted as done, and is tried again at the first
// tick an interval later, until it works. The window is told through 'notice' (its status
// line): once when saves start failing, a text that stays while they keep failing, and
// once when they work again, a text cleared appSavedAgainSeconds later; the log gets one
// warning for each. All members are called on the GUI thread.
#ifndef VY_APP_AUTOSAVE_HPP
#define VY_APP_AUTOSAVE_HPP

#include "dataflow/VyDataflow.hpp"
#include "io/VyFileSet.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace Vy {

// The manifest of the face's set of files in the settings folder, and the set's files.
inline constexpr char appAutosaveManifest[] = "Autosave.txt";
std::vector<String8> appAutosaveFiles();

// How long the window says that saving works again.
inline constexpr int appSavedAgainSeconds = 8;

// Run before the face's inputs read their files: the settings folder then holds the last
// set saved whole (restoreFileSet).
void appRestoreAutosaved(String8 const & settingsDir);

class AppAutosave
{
public:
    using Clock = std::chrono::steady_clock;

    // Takes over the saving of the persisted inputs, whose files must be the set's files in
    // 'settingsDir' (ending in a separator): their own save at destruction is dropped.
    AppAutosave(std::vector<std::shared_ptr<DfgInput>> inputs, String8 const & settingsDir,
                std::chrono::milliseconds interval);
    // Waits for a running save; then saves what is not saved yet, unless an exception is
    // unwinding.
    ~AppAutosave();
    AppAutosave(AppAutosave const &) = delete;
    AppAutosave & operator=(AppAutosave const &) = delete;

    // Takes up the outcome of a save that has ended. Then, unless a save still runs, starts
    // one when an input changed or the last save failed and the interval has passed since
    // the last start; true when it started one. Clears the saved-again notice when its time
    // is up.
    bool tick(Clock::time_point now);
    // Waits for a running save and takes up its outcome; true unless saves are failing.
    bool settle();
    // Waits for a running save, then saves whatever is not saved on this thread; true when
    // nothing is left unsaved.
    bool flush();

    uint64_t saves() const { return m_saves; }
    // The reason the last save failed; nothing when it worked.
    std::optional<String8> const & failure() const { return m_failure; }
    // The status line's text: empty, or the failure, or that saving works again.
    IPT<String8> notice;

private:
    // The set's files with the inputs' current values.
    std::vector<FileSetFile> files() const;
    // Takes up a save's outcome (the failure's reason, or nothing): notice, log, counts.
    void ended(std::optional<String8> const & failure, Clock::time_point now);

    std::vector<std::shared_ptr<DfgInput>> m_inputs;
    String8 m_dir;
    std::shared_ptr<DirtyFlag> m_flag;
    std::chrono::milliseconds m_interval;
    std::optional<Clock::time_point> m_last;
    std::optional<Clock::time_point> m_clearNotice;
    bool m_pending = false;
    std::optional<String8> m_failure;
    uint64_t m_saves = 0;
    std::future<std::optional<String8>> m_running; // the save on its thread, while valid
};

// The status line's texts.
String8 appAutosaveFailedText(String8 const & settingsDir, String8 const & reason);
String8 appAutosaveWorksText();

}

#endif
