#include "app/VyAppAutosave.hpp"

#include "core/VyOut.hpp"
#include "io/VyFileSet.hpp"

#include <exception>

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
    for (VyExceptionContext const & ctx : exc.contexts)
        if (!ctx.msg.empty() && (startsWith(ctx.data, "errno ") || startsWith(ctx.data, "win32 code "))) {
            reason = ctx.msg;
            break;
        }
    if (!reason.empty() && reason.m_str.back() == '.')
        reason.m_str.pop_back();
    return reason;
}

}
}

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
}

bool AppAutosave::tick(Clock::time_point now)
{
    if (m_clearNotice && now >= *m_clearNotice) {
        m_clearNotice.reset();
        notice.set(String8());
    }
    if (m_flag->checkUpdate())
        m_pending = true;
    if (!m_pending || (m_last && now - *m_last < m_interval))
        return false;
    return save(now);
}

bool AppAutosave::flush()
{
    m_flag->checkUpdate();
    return save(Clock::now());
}

bool AppAutosave::save(Clock::time_point now)
{
    m_last = now;
    String8 reason;
    try {
        std::vector<FileSetFile> files;
        for (std::shared_ptr<DfgInput> const & input : m_inputs)
            files.push_back(
                FileSetFile{String8(input->savedFile.m_str.substr(m_dir.size())), input->savedBytes(input->value)});
        saveFileSet(m_dir, appAutosaveManifest, files);
    }
    catch (VyException const & exc) {
        reason = VY_LOCAL::failureReason(exc);
    }
    catch (std::exception const & exc) {
        reason = String8(exc.what());
    }
    if (!reason.empty()) {
        m_pending = true;
        if (!m_failure) {
            outputWarning("Autosave failed; retrying", m_dir + ": " + reason);
            notice.set(appAutosaveFailedText(m_dir, reason));
            m_clearNotice.reset();
        }
        m_failure = reason;
        return false;
    }
    m_pending = false;
    ++m_saves;
    if (m_failure) {
        m_failure.reset();
        outStreams << outEndl << "Autosave works again: " << m_dir;
        notice.set(appAutosaveWorksText());
        m_clearNotice = now + std::chrono::seconds(appSavedAgainSeconds);
    }
    return true;
}

}
