// The modal dialogs of the Windows host: message box, progress dialog with a worker
// thread, and the common file dialogs.

#include "core/VyOut.hpp"
#include "gui/VyGuiProgress.hpp"
#include "win/VyGuiWinBase.hpp"
#include "win/VyGuiWinPanes.hpp"

#include <commctrl.h>
#include <shobjidl.h>

#include <memory>
#include <string>

namespace Vy {

// ---- Message box ----

void showMessageBoxWin(String8 const & caption, String8 const & text)
{
    MessageBoxW(mainWindowHandle(), toWide(text).c_str(), toWide(caption).c_str(), MB_OK);
}

bool askYesNoWin(String8 const & caption, String8 const & text)
{
    return MessageBoxW(mainWindowHandle(), toWide(text).c_str(), toWide(caption).c_str(), MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
}

// ---- Another process's window ----

namespace {
namespace VY_LOCAL {

struct ProcessWindowSearch
{
    DWORD processId = 0;
    HWND found = nullptr;
};

// A shown main window of the process (the class of guiStartImpl's windows).
BOOL CALLBACK findProcessMainWindow(HWND hwnd, LPARAM param)
{
    auto * search = reinterpret_cast<ProcessWindowSearch *>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    wchar_t cls[32] = {};
    GetClassNameW(hwnd, cls, 31);
    if (owner != search->processId || !IsWindowVisible(hwnd) || std::wstring(cls) != L"GuiWinMain")
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

}
}

bool showProcessWindowWin(uint64_t processId)
{
    VY_LOCAL::ProcessWindowSearch search;
    search.processId = DWORD(processId);
    EnumWindows(&VY_LOCAL::findProcessMainWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr)
        return false;
    if (IsIconic(search.found))
        ShowWindow(search.found, SW_RESTORE);
    // The process's open dialog (a message, a progress dialog) rather than the window it disables.
    SetForegroundWindow(GetLastActivePopup(search.found));
    return true;
}

// ---- Progress dialog ----

namespace {
namespace VY_LOCAL {

constexpr UINT msgProgress = WM_APP + 1;

}
}

// The dialog's window object: a line naming the job's stage (shown when it has stages), a
// progress bar and a Cancel button. It ends only when the job has ended: a stray
// WM_CLOSE is ignored, and Cancel only asks the job to stop. The stage text follows the
// tick count, read here on the GUI thread.
struct GuiDialogProgressWin
{
    uint32_t steps = 0;
    GuiProgressStages stages;
    HWND dialog = nullptr;
    HWND text = nullptr;
    HWND bar = nullptr;
    HWND cancelButton = nullptr;
    GuiProgressJob * job = nullptr;
    String8 shownText;

    // Sets the controls for a job of these steps and stages, before the dialog is shown.
    void startJob(uint32_t jobSteps, GuiProgressStages const & jobStages)
    {
        steps = jobSteps;
        stages = jobStages;
        shownText = stages.empty() ? String8() : guiProgressStageText(stages, 0);
        SetWindowTextW(text, toWide(shownText).c_str());
        ShowWindow(text, stages.empty() ? SW_HIDE : SW_SHOW);
        MoveWindow(bar, 100, stages.empty() ? 20 : 42, 300, 50, FALSE);
        // A 32-bit range: jobs of more than 65535 steps fill the bar too.
        SendMessageW(bar, PBM_SETRANGE32, 0, LPARAM(steps));
        SendMessageW(bar, PBM_SETPOS, 0, 0);
        EnableWindow(cancelButton, TRUE);
        SetWindowTextW(cancelButton, L"Cancel");
    }

    void showProgress(uint64_t ticks)
    {
        SendMessageW(bar, PBM_SETPOS, WPARAM(std::min<uint64_t>(ticks, steps)), 0);
        if (stages.empty())
            return;
        String8 const now = guiProgressStageText(stages, ticks);
        if (now != shownText) {
            shownText = now;
            SetWindowTextW(text, toWide(now).c_str());
        }
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            dialog = hwnd;
            text = createControl(L"static", "", WS_CHILD | SS_CENTER | SS_NOPREFIX, 0, hwnd, 2);
            MoveWindow(text, 20, 14, 460, 20, FALSE);
            bar = createControl(PROGRESS_CLASSW, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, hwnd, 1);
            SendMessageW(bar, PBM_SETSTEP, 1, 0);
            cancelButton = createControl(L"button", "Cancel", WS_CHILD | WS_VISIBLE, 0, hwnd, 0);
            MoveWindow(cancelButton, 100, 120, 300, 20, FALSE);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) != 0)
                return 0;
            VY_ASSERT_M(LOWORD(wParam) == 0, "progress dialog command from control " + toStr(LOWORD(wParam)));
            if (job != nullptr && !job->cancelled()) {
                job->cancel();
                EnableWindow(cancelButton, FALSE);
                SetWindowTextW(cancelButton, L"Cancelling...");
            }
            return 0;
        case VY_LOCAL::msgProgress:
            if (job != nullptr)
                showProgress(job->takeProgress());
            return 0;
        case WM_CLOSE:
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

namespace {
namespace VY_LOCAL {

// The progress dialog is made once per owner and then hidden between jobs: making its
// window took the GUI thread 15 to 60 ms under Wine, each time a photo was loaded or its
// points found, on top of the file dialog's own closing. One that is showing (a job
// started from within another's message loop) is not reused: that job gets a dialog of
// its own, destroyed after it. GUI thread only.
struct KeptProgressDialog
{
    DWORD thread = 0;
    HWND owner = nullptr;
    HWND dialog = nullptr;
    bool inUse = false;
    // Never freed: a kept dialog may outlive every scope of the program (its window goes
    // with its owner or with the thread).
    GuiDialogProgressWin * win = nullptr;
};

KeptProgressDialog & keptProgressDialog()
{
    static KeptProgressDialog kept;
    return kept;
}

HWND makeProgressDialog(GuiDialogProgressWin * win, HWND owner)
{
    HINSTANCE const inst = guiModuleInstance();
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (!GetClassInfoExW(inst, L"VyDialogClass", &existing)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &windowProcThunk<GuiDialogProgressWin>;
        wc.cbWndExtra = sizeof(void *);
        wc.hInstance = inst;
        wc.hCursor = systemCursor(IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"VyDialogClass";
        VY_ASSERT_WIN(RegisterClassExW(&wc) != 0);
    }
    SetLastError(0); // a refusal without a system error is not shown with an earlier call's code
    HWND const dialog =
        CreateWindowExW(0, L"VyDialogClass", L"", WS_POPUP | WS_CAPTION, 0, 0, 500, 200, owner, nullptr, inst, win);
    VY_ASSERT_WIN(dialog != nullptr);
    return dialog;
}

// The kept dialog for this owner, made when there is none (or its window went with a
// former owner); null when it is in use.
GuiDialogProgressWin * takeKeptProgressDialog(HWND owner)
{
    KeptProgressDialog & kept = keptProgressDialog();
    DWORD const thread = GetCurrentThreadId();
    if (kept.inUse && kept.thread == thread)
        return nullptr;
    bool const usable = kept.win != nullptr && kept.thread == thread && kept.owner == owner && IsWindow(kept.dialog) &&
                        GetWindowLongPtrW(kept.dialog, 0) == reinterpret_cast<LONG_PTR>(kept.win);
    if (!usable) {
        if (kept.win != nullptr && kept.thread == thread && IsWindow(kept.dialog))
            destroyWindowOf(kept.dialog);
        if (kept.win == nullptr)
            kept.win = new GuiDialogProgressWin;
        *kept.win = GuiDialogProgressWin{};
        kept.thread = thread;
        kept.owner = owner;
        kept.dialog = makeProgressDialog(kept.win, owner);
    }
    kept.inUse = true;
    return kept.win;
}

}
}

bool guiDialogProgressWin(String8 const & title, uint32_t steps, GuiProgressStages const & stages,
                          GuiProgressWork const & work)
{
    HWND const owner = mainWindowHandle();
    GuiDialogProgressWin * const kept = VY_LOCAL::takeKeptProgressDialog(owner);
    std::unique_ptr<GuiDialogProgressWin> const own =
        kept == nullptr ? std::make_unique<GuiDialogProgressWin>() : nullptr;
    GuiDialogProgressWin & win = kept != nullptr ? *kept : *own;
    if (kept == nullptr)
        VY_LOCAL::makeProgressDialog(&win, owner);
    HWND const dialog = win.dialog;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner != nullptr)
        GetWindowRect(owner, &area);
    int const xx = area.left + (area.right - area.left - 500) / 2;
    int const yy = area.top + (area.bottom - area.top - 200) / 2;
    SetWindowTextW(dialog, toWide(title).c_str());
    win.startJob(steps, stages);
    SetWindowPos(dialog, HWND_TOP, xx, yy, 500, 200, SWP_NOACTIVATE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (owner != nullptr)
        EnableWindow(owner, FALSE);
    UpdateWindow(dialog);

    // Whatever happens from here on, the main window comes back and the dialog goes: the
    // kept one is hidden for the next job, one of its own is destroyed.
    HANDLE const doneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Restore
    {
        GuiDialogProgressWin & win;
        HWND owner;
        HWND dialog;
        HANDLE event;
        bool kept;
        ~Restore()
        {
            // A progress note still queued finds no job.
            win.job = nullptr;
            if (owner != nullptr)
                EnableWindow(owner, TRUE);
            if (kept) {
                ShowWindow(dialog, SW_HIDE);
                VY_LOCAL::keptProgressDialog().inUse = false;
            } else {
                HWND doomed = dialog;
                destroyWindowOf(doomed);
            }
            if (event != nullptr)
                CloseHandle(event);
            if (owner != nullptr) {
                SetForegroundWindow(owner);
                UpdateWindow(owner);
            }
        }
    } const restore{win, owner, dialog, doneEvent, kept != nullptr};
    VY_ASSERT_WIN(doneEvent != nullptr);

    // The worker only posts: it never waits on this thread, so joining it cannot deadlock.
    GuiProgressJob job(work, [dialog, doneEvent](GuiProgressJob::Note note) {
        if (note == GuiProgressJob::Note::progress)
            PostMessageW(dialog, VY_LOCAL::msgProgress, 0, 0);
        else
            SetEvent(doneEvent);
    });
    win.job = &job;

    // Dispatch until the job has ended; a WM_QUIT seen meanwhile is posted again after.
    bool quit = false;
    WPARAM quitCode = 0;
    while (!job.done()) {
        DWORD const res = MsgWaitForMultipleObjects(1, &doneEvent, FALSE, INFINITE, QS_ALLINPUT);
        if (res == WAIT_FAILED)
            Sleep(10);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    win.job = nullptr;
    bool result = false;
    try {
        result = job.finish();
    }
    catch (...) {
        if (quit)
            PostQuitMessage(int(quitCode));
        throw;
    }
    if (quit)
        PostQuitMessage(int(quitCode));
    return result;
}

// ---- File dialogs ----

namespace {
namespace VY_LOCAL {

// The system's class and interface identifiers, defined here so no GUID library is needed.
CLSID const clsidFileOpenDialog = {0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
CLSID const clsidFileSaveDialog = {0xC0B4E2F3, 0xBA21, 0x4773, {0x8D, 0xBA, 0x33, 0x5E, 0xC9, 0x46, 0xEB, 0x8B}};
IID const iidFileDialog = {0x42F85136, 0xDB7E, 0x439C, {0x85, 0xF1, 0xE4, 0x07, 0x5D, 0x13, 0x5F, 0xC8}};

uint64_t fnv1a64(std::string const & bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

template<class T>
struct ComRelease
{
    T * ptr = nullptr;
    ~ComRelease()
    {
        if (ptr != nullptr)
            ptr->Release();
    }
};

std::optional<String8> runFileDialog(CLSID const & clsid, GUID const & clientId, String8 const & typeName,
                                     String8 const & pattern, String8 const & defaultExtension)
{
    ComRelease<IFileDialog> dialog;
    VY_HR(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iidFileDialog, reinterpret_cast<void **>(&dialog.ptr)));
    VY_HR(dialog.ptr->SetClientGuid(clientId));
    FILEOPENDIALOGOPTIONS options = 0;
    VY_HR(dialog.ptr->GetOptions(&options));
    VY_HR(dialog.ptr->SetOptions(options | FOS_FORCEFILESYSTEM));
    std::wstring const name = toWide(typeName), spec = toWide(pattern);
    COMDLG_FILTERSPEC const filter{name.c_str(), spec.c_str()};
    VY_HR(dialog.ptr->SetFileTypes(1, &filter));
    VY_HR(dialog.ptr->SetFileTypeIndex(1));
    if (!defaultExtension.empty())
        dialog.ptr->SetDefaultExtension(toWide(defaultExtension).c_str());
    if (FAILED(dialog.ptr->Show(mainWindowHandle())))
        return std::nullopt;
    ComRelease<IShellItem> item;
    if (FAILED(dialog.ptr->GetResult(&item.ptr)) || item.ptr == nullptr)
        return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(item.ptr->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
        return std::nullopt;
    String8 const result = fromWide(path, wcslen(path));
    CoTaskMemFree(path);
    return result;
}

}
}

// The filter pattern of a file-type list: "*." + first extension, then ";*." + each further one.
String8 fileDialogPattern(std::vector<String8> const & extensions)
{
    String8 pattern;
    for (size_t ii = 0; ii < extensions.size(); ++ii)
        pattern += (ii == 0 ? String8("*.") : String8(";*.")) + extensions[ii];
    return pattern;
}

std::optional<String8> openFileDialogWin(String8 const & fileTypeName, std::vector<String8> const & extensions,
                                         String8 const & dialogKey)
{
    VY_ASSERT_M(!extensions.empty(), "openFileDialog without extensions");
    GUID const clientId{uint32_t(VY_LOCAL::fnv1a64(fileTypeName.as_utf8() + dialogKey.as_utf8())), 0x7708, 0x20DA, {0}};
    return VY_LOCAL::runFileDialog(VY_LOCAL::clsidFileOpenDialog, clientId, fileTypeName, fileDialogPattern(extensions),
                                   "");
}

std::optional<String8> saveFileDialogWin(String8 const & fileTypeName, String8 const & extension)
{
    VY_ASSERT_M(!extension.empty(), "saveFileDialog without an extension");
    GUID const clientId{uint32_t(VY_LOCAL::fnv1a64(fileTypeName.as_utf8())), 0x0F3F, 0x574C, {0}};
    return VY_LOCAL::runFileDialog(VY_LOCAL::clsidFileSaveDialog, clientId, fileTypeName, "*." + extension, extension);
}

}
