/*
 * Saves the values of a set of dataflow inputs as one file set and reports trouble through a
 * notice text and the log. A tick collects the result of a finished background save, then, if
 * something is pending and the interval has passed, takes the inputs' bytes and hands them to a
 * new thread. Each outcome, whether from the thread, a flush or a failure to gather the bytes,
 * goes through one method that updates the failure state, the save count and the notice.
 */
#include "app/VyAppAutosave.hpp"

#include "core/VyOut.hpp"
#include "io/VyFileSet.hpp"

#include <exception>
#include <functional>
#include <system_error>

namespace Vy {

namespace {
namespace VY_LOCAL {

bool startsWith(String8 const & text, char const * head) { return text.m_str.rfind(head, 0) == 0; }

// What the user can act on: the system's text for the error (a full disk, a refused
// access, a file-size limit) when the failure carries one, else its innermost message.
String8 failureReason(VyException const & exc)
{
    if (exc.contexts.empty())
        return "unknown failure";
    String8 reason = exc.contexts.front().msg;
    // The first context whose data carries a system error code wins; the front message is only the
    // fallback.
    for (VyExceptionContext const & ctx : exc.contexts)
        if (!ctx.msg.empty() && (startsWith(ctx.data, "errno ") || startsWith(ctx.data, "win32 code "))) {
            reason = ctx.msg;
            break;
        }
    // The reason is shown in parentheses with a full stop after them, so "Disk full." becomes
    // "Disk full".
    if (!reason.empty() && reason.m_str.back() == '.')
        reason.m_str.pop_back();
    return reason;
}

// Runs the step; the reason it failed with, or nothing when it worked. Any thread.
std::optional<String8> failureOf(std::function<void()> const & step)
{
    try {
        step();
        return std::nullopt;
    }
    catch (VyException const & exc) {
        return failureReason(exc);
    }
    catch (std::exception const & exc) {
        return String8(exc.what());
    }
}

std::optional<String8> saveSetFiles(String8 const & dir, std::vector<FileSetFile> const & files)
{
    return failureOf([&] { saveFileSet(dir, appAutosaveManifest, files); });
}

}
}

// The order is a contract: the constructor pairs input ii with name ii.
std::vector<String8> appAutosaveFiles() { return {"Coord.txt", "Texture.bin", "Undo.bin"}; }

void appRestoreAutosaved(String8 const & settingsDir)
{
    restoreFileSet(settingsDir, appAutosaveManifest, appAutosaveFiles());
}

String8 appAutosaveFailedText(String8 const & settingsDir, String8 const & reason)
{
    return "Autosave failed: the face cannot be written to " + settingsDir + " (" + reason +
           "). Retrying every second.";
}

String8 appAutosaveWorksText() { return "Autosave works again: the face is saved."; }

AppAutosave::AppAutosave(std::vector<std::shared_ptr<DfgInput>> inputs, String8 const & settingsDir,
                         std::chrono::milliseconds interval)
    : notice(makeIPT(String8())), m_inputs(std::move(inputs)), m_dir(settingsDir), m_interval(interval)
{
    std::vector<String8> const names = appAutosaveFiles();
    VY_ASSERT_M(m_inputs.size() == names.size(), "autosave inputs");
    for (size_t ii = 0; ii < names.size(); ++ii) {
        DfgInput & input = *m_inputs[ii];
        // files() cuts the folder off savedFile by length alone, so the path must be exactly the
        // folder plus the name.
        VY_ASSERT_M(input.savedFile == m_dir + names[ii] && input.savedBytes, input.savedFile);
        input.onDestruct = nullptr;
    }
    m_flag = makeDirtyFlag(DfgNodePtrs(m_inputs.begin(), m_inputs.end()));
    m_flag->checkUpdate(); // the values as restored are on disk already
}

AppAutosave::~AppAutosave()
{
    if (std::uncaught_exceptions() == 0)
        flush();
    else
        settle();
}

bool AppAutosave::tick(Clock::time_point now)
{
    if (m_clearNotice && now >= *m_clearNotice) {
        m_clearNotice.reset();
        notice.set(String8());
    }
    // Checked even while a save runs, so that a change made meanwhile stays in m_pending until a
    // later tick can save it.
    if (m_flag->checkUpdate())
        m_pending = true;
    if (m_running.valid()) {
        // A wait of zero only polls, so the GUI thread is not held up.
        if (m_running.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
        // get() leaves the future invalid, so an outcome is taken up once. A failure sets
        // m_pending again, and the retry can start in this same tick if the interval is over.
        ended(m_running.get(), now);
    }
    if (!m_pending || (m_last && now - *m_last < m_interval))
        return false;
    // Set before the bytes are gathered, so a failure there also waits a full interval before the
    // next try.
    m_last = now;
    m_pending = false; // a change from now on is saved by the next save
    std::vector<FileSetFile> values;
    if (std::optional<String8> const failure = VY_LOCAL::failureOf([&] { values = files(); })) {
        ended(failure, now);
        return false;
    }
    // The thread gets values only: the folder, and the files' names and bytes.
    auto const shared = std::make_shared<std::vector<FileSetFile> const>(std::move(values));
    try {
        // m_running is invalid by now, because an unfinished save returned above; the assignment
        // therefore does not block on an older save.
        m_running =
            std::async(std::launch::async, [dir = m_dir, shared]() { return VY_LOCAL::saveSetFiles(dir, *shared); });
    }
    catch (std::system_error const &) {
        ended(VY_LOCAL::saveSetFiles(m_dir, *shared), now); // no thread to be had: saved here
    }
    return true;
}

bool AppAutosave::settle()
{
    if (m_running.valid())
        ended(m_running.get(), Clock::now());
    return !m_failure;
}

bool AppAutosave::flush()
{
    // Must come first, so that two saves never write the set at once. If it takes up a failure,
    // m_pending is set, and the save below covers that too.
    settle();
    m_flag->checkUpdate(); // whatever changed is saved now
    Clock::time_point const now = Clock::now();
    m_last = now;
    m_pending = false;
    std::vector<FileSetFile> values;
    std::optional<String8> failure = VY_LOCAL::failureOf([&] { values = files(); });
    // When the bytes could not be gathered, nothing is written and the set on disk stays as it is.
    ended(failure ? failure : VY_LOCAL::saveSetFiles(m_dir, values), now);
    return !m_failure;
}

std::vector<FileSetFile> AppAutosave::files() const
{
    std::vector<FileSetFile> ret;
    for (std::shared_ptr<DfgInput> const & input : m_inputs)
        ret.push_back(
            FileSetFile{String8(input->savedFile.m_str.substr(m_dir.size())), input->savedBytes(input->value)});
    return ret;
}

void AppAutosave::ended(std::optional<String8> const & failure, Clock::time_point now)
{
    if (failure) {
        m_pending = true; // tried again an interval after this save started
        // Only the first failure in a row warns and sets the notice; later ones just replace the
        // stored reason. Dropping m_clearNotice keeps a timer left from an earlier recovery from
        // wiping the new failure text.
        if (!m_failure) {
            outputWarning("Autosave failed; retrying", m_dir + ": " + *failure);
            notice.set(appAutosaveFailedText(m_dir, *failure));
            m_clearNotice.reset();
        }
        m_failure = failure;
        return;
    }
    ++m_saves;
    if (m_failure) {
        m_failure.reset();
        outStreams << outEndl << "Autosave works again: " << m_dir;
        notice.set(appAutosaveWorksText());
        m_clearNotice = now + std::chrono::seconds(appSavedAgainSeconds);
    }
}

}
