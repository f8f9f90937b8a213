// The face's autosave (native build): saves into a folder that is read-only, on a full
// disk or under a file-size limit are retried until they work and are told once in the
// status line and once when they work again; a face not saved at the end is told in a
// message; a save cut off in the middle restores the newest whole set of files; a folder
// of an earlier release restores as it did.
//
// The folders are made to refuse writes for real, which changes the process (its
// capabilities, its file-size limit, a mount seen by it alone), so those tests run their
// checks in a child process: read-only by the permission bits (as root, with the
// capability that passes them dropped), full by a tiny private tmpfs (a mount namespace
// of the child's own; a user namespace when not root), the limit by RLIMIT_FSIZE.
#include "app/VyAppAutosave.hpp"
#include "app/VyAppTavMain.hpp"

#include "VyLogCapture.hpp"
#include "VyTestSupport.hpp"

#include "gui/VyGuiHeadless.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Clock = std::chrono::steady_clock;

// The checks of a child process: each one that fails is written to the error stream,
// which the parent test shows; the child ends with 0 only when all held.
struct ChildChecks
{
    int failed = 0;
    void operator()(bool ok, std::string const & what)
    {
        if (!ok) {
            ++failed;
            std::cerr << "FAILED: " << what << std::endl;
        }
    }
};

[[noreturn]] void runChecks(std::function<void(ChildChecks &)> const & body)
{
    ChildChecks checks;
    LogCapture const quiet; // the settings the window cannot save are no news here
    try {
        body(checks);
    }
    catch (VyException const & exc) {
        checks(false, "raised: " + exc.englishMessage().m_str);
    }
    std::cerr.flush();
    _exit(checks.failed == 0 ? 0 : 1);
}

std::string errnoText(char const * call) { return std::string(call) + ": " + std::strerror(errno); }

// Sets or clears the capability that lets root write whatever the permission bits say, in
// the calling thread's effective set (a process without it is left as it is).
void setDacOverride(bool on)
{
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &head, data) != 0)
        throw VyException(errnoText("capget"));
    uint32_t const bit = 1u << CAP_DAC_OVERRIDE;
    data[0].effective = on ? (data[0].effective | (data[0].permitted & bit)) : (data[0].effective & ~bit);
    if (::syscall(SYS_capset, &head, data) != 0)
        throw VyException(errnoText("capset"));
}

void writeText(char const * path, std::string const & text)
{
    int const fd = ::open(path, O_WRONLY);
    bool const ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw VyException(errnoText(path));
}

// A tmpfs of 'kb' kilobytes on the folder, in a mount namespace of this (single-threaded)
// child process: as root a namespace of its own, otherwise inside a user namespace.
void mountTinyDisk(String8 const & dir, int kb)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        uid_t const uid = ::getuid();
        gid_t const gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            throw VyException(errnoText("unshare (a full disk is made by a private mount: this needs root or "
                                        "user namespaces)"));
        writeText("/proc/self/setgroups", "deny");
        writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        throw VyException(errnoText("mount --make-rprivate /"));
    std::string const options = "size=" + std::to_string(kb) + "k";
    if (::mount("tmpfs", dir.m_str.c_str(), "tmpfs", 0, options.c_str()) != 0)
        throw VyException(errnoText("mount tmpfs"));
}

// Fills the disk of the folder with one file until a page more does not fit.
void fillDisk(String8 const & dir)
{
    int const fd = ::open((dir + "filler").m_str.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw VyException(errnoText("open filler"));
    std::vector<char> const page(4096, 'x');
    while (::write(fd, page.data(), page.size()) == ssize_t(page.size())) {
    }
    int const err = errno;
    ::close(fd);
    if (err != ENOSPC)
        throw VyException(errnoText("write filler"));
}

// A way a folder stops taking files, the reason the system then gives, and its undoing.
struct Refusal
{
    char const * what;
    char const * reason;
    std::function<void(String8 const &)> prepare; // before the window reads the folder
    std::function<void(String8 const &)> block;
    std::function<void(String8 const &)> unblock;
};

std::vector<Refusal> refusals()
{
    auto const nothing = [](String8 const &) {};
    return {
        Refusal{"read-only folder", "Permission denied", nothing,
                [](String8 const & dir) {
                    setDacOverride(false);
                    ::chmod(dir.m_str.c_str(), 0555);
                },
                [](String8 const & dir) {
                    ::chmod(dir.m_str.c_str(), 0755);
                    setDacOverride(true);
                }},
        Refusal{"full disk", "No space left on device", [](String8 const & dir) { mountTinyDisk(dir, 1024); },
                &fillDisk, [](String8 const & dir) { deleteFile(dir + "filler"); }},
        Refusal{"file-size limit", "File too large", nothing,
                [](String8 const &) {
                    std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
                    rlimit const limit{1024, RLIM_INFINITY};
                    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                        throw VyException(errnoText("setrlimit"));
                },
                [](String8 const &) {
                    rlimit const none{RLIM_INFINITY, RLIM_INFINITY};
                    ::setrlimit(RLIMIT_FSIZE, &none);
                }},
    };
}

void changeFace(AppTavWindow & w, float value)
{
    Sam3Coord coord = w.coord.cref();
    coord.crd[0][3] = value;
    w.coord.set(coord);
    w.undo.updateHook();
}

Face3 faceOf(AppTavWindow const & w)
{
    Face3 face;
    face.coord = w.coord.cref();
    face.detail = w.detail.cref();
    return face;
}

struct AutosaveTest : ::testing::Test
{
    String8 dir;
    void SetUp() override
    {
        dir = testScratchDir("LibVyInternal");
        installGuiHeadless();
        guiHeadlessDialogs() = GuiHeadlessDialogs();
    }
    void TearDown() override { clearGuiImplMakers(); }
};

}
}
using VY_LOCAL::AutosaveTest;

TEST_F(AutosaveTest, SavesThatFailAreRetriedAndToldOnceUntilTheyWork)
{
    for (VY_LOCAL::Refusal const & refusal : VY_LOCAL::refusals()) {
        String8 const settings = dir + String8(refusal.what).m_str.substr(0, 4) + "/";
        createDirectory(settings);
        auto const checks = [&](VY_LOCAL::ChildChecks & need) {
            refusal.prepare(settings);
            std::unique_ptr<AppTavWindow> const w = makeAppTavWindow(dataDir(), settings);
            AppAutosave & save = *w->autosave;
            auto now = VY_LOCAL::Clock::now();
            VY_LOCAL::changeFace(*w, 1.0f);
            need(save.tick(now) && save.settle(), "the first change is saved");
            String8 const before = loadRawString(settings + "Coord.txt");
            LogCapture const log;
            refusal.block(settings);
            VY_LOCAL::changeFace(*w, 1.5f);
            now += std::chrono::milliseconds(1100);
            need(save.tick(now), "a save starts");
            need(!save.settle(), "a save that fails is not counted as done");
            need(save.saves() == 1, "saves counted: " + std::to_string(save.saves()));
            need(save.failure() && save.failure()->m_str.find(refusal.reason) != std::string::npos,
                 "the failure's reason: " + (save.failure() ? save.failure()->m_str : std::string("none")));
            String8 const told = w->autosave->notice.cref();
            need(told == appAutosaveFailedText(settings, *save.failure()), "the status line: " + told.m_str);
            need(loadRawString(settings + "Coord.txt") == before, "the last saved face is kept");
            // Tried again at every tick an interval later, told once meanwhile.
            for (int ii = 0; ii < 3; ++ii) {
                now += std::chrono::milliseconds(1100);
                need(save.tick(now), "tried again without a new change");
                need(!save.settle(), "a retry while the folder refuses fails");
                need(w->autosave->notice.cref() == told, "the status line stays");
            }
            need(log.count("WARNING") == 1, "one warning while it fails: " + log.oss.str());
            refusal.unblock(settings);
            // No change since: the retry alone saves the face.
            now += std::chrono::milliseconds(1100);
            need(save.tick(now) && save.settle(), "the retry saves once the folder takes files again");
            need(!save.failure(), "no failure left");
            need(loadRawString(settings + "Coord.txt").m_str.find("1.5") != std::string::npos,
                 "the face of the failed saves is on disk");
            need(w->autosave->notice.cref() == appAutosaveWorksText(), "told that saving works again");
            now += std::chrono::seconds(appSavedAgainSeconds + 1);
            save.tick(now);
            need(w->autosave->notice.cref().empty(), "the status line empties again");
        };
        EXPECT_EXIT(VY_LOCAL::runChecks(checks), ::testing::ExitedWithCode(0), "") << refusal.what;
    }
}

TEST_F(AutosaveTest, AFaceNotSavedAtTheEndIsToldInAMessage)
{
    String8 const settings = dir + "settings/";
    createDirectory(settings);
    VY_LOCAL::Refusal const readOnly = VY_LOCAL::refusals()[0];
    auto const checks = [&](VY_LOCAL::ChildChecks & need) {
        setAppWindowRunner([&](AppTavWindow & w) {
            VY_LOCAL::changeFace(w, 2.0f);
            readOnly.block(settings);
        });
        need(!appTavMain(settings), "a close without a reset");
        readOnly.unblock(settings);
        std::vector<GuiHeadlessDialogs::Message> const & messages = guiHeadlessDialogs().messages;
        need(messages.size() == 1, "one message: " + std::to_string(messages.size()));
        if (!messages.empty()) {
            need(messages[0].caption == String8(appFaceNotSavedCaption), "caption " + messages[0].caption.m_str);
            need(messages[0].text == appFaceNotSavedText(settings, "Permission denied"), messages[0].text.m_str);
        }
        need(!pathExists(settings + "Coord.txt"), "nothing written");
        setAppWindowRunner(AppWindowRunner());
    };
    EXPECT_EXIT(VY_LOCAL::runChecks(checks), ::testing::ExitedWithCode(0), "");
}

TEST_F(AutosaveTest, ASaveCutOffRestoresTheNewestWholeSet)
{
    // Two saves of the face, each with its own detail texture; the folder after each is kept.
    String8 const settings = dir + "settings/";
    createDirectory(settings);
    std::vector<Face3> faces;
    {
        std::unique_ptr<AppTavWindow> const w = makeAppTavWindow(dataDir(), settings);
        auto now = VY_LOCAL::Clock::now();
        for (int ii = 0; ii < 2; ++ii) {
            w->detail.set(encodeJpeg(ImgRgba8(8, 8, Rgba8(uint8_t(60 * ii), 90, 120, 255)), 90));
            VY_LOCAL::changeFace(*w, 1.0f + float(ii));
            ASSERT_TRUE(w->autosave->tick(now));
            ASSERT_TRUE(w->autosave->settle());
            now += std::chrono::milliseconds(1100);
            faces.push_back(VY_LOCAL::faceOf(*w));
            std::filesystem::copy(toFsPath(settings), toFsPath(dir + "save" + toStr(ii)));
        }
    }
    String8 const first = dir + "save0/", second = dir + "save1/";
    struct Case
    {
        char const * what;
        bool committed; // the second save's manifest written
        size_t face;    // the face restored
    };
    for (Case const & cc :
         {Case{"cut off before the manifest", false, 0}, Case{"cut off after the manifest", true, 1}}) {
        // The first save's folder with the second save's files waiting beside their names;
        // after its manifest, the face's coordinate already renamed into place.
        String8 const cut = dir + "cut" + toStr(int(cc.committed)) + "/";
        std::filesystem::copy(toFsPath(first), toFsPath(cut));
        for (char const * name : {"Coord.txt", "Texture.bin", "Undo.bin"})
            copyFile(second + name, cut + name + ".next", true);
        if (cc.committed) {
            copyFile(second + appAutosaveManifest, cut + appAutosaveManifest, true);
            replaceFile(cut + "Coord.txt.next", cut + "Coord.txt");
        }
        LogCapture const log;
        std::unique_ptr<AppTavWindow> const w = makeAppTavWindow(dataDir(), cut);
        Face3 const & want = faces[cc.face];
        EXPECT_EQ(w->coord.cref(), want.coord) << cc.what;
        EXPECT_TRUE(w->detail.cref() == want.detail) << cc.what;
        UndoRedo const & history = w->undo.history.cref();
        ASSERT_GT(history.next, history.first) << cc.what;
        EXPECT_TRUE(history.entry(history.next - 1).detail == want.detail) << cc.what;
        EXPECT_EQ(log.oss.str().find("WARNING"), std::string::npos) << cc.what << log.oss.str();
    }
}

TEST_F(AutosaveTest, AFolderOfAnEarlierReleaseRestoresAsItDid)
{
    // The face's files written one by one, without a manifest.
    String8 const settings = dir + "settings/";
    createDirectory(settings);
    Face3 face;
    {
        std::unique_ptr<AppTavWindow> const w = makeAppTavWindow(dataDir(), settings);
        w->detail.set(encodeJpeg(ImgRgba8(8, 8, Rgba8(10, 200, 30, 255)), 90));
        VY_LOCAL::changeFace(*w, 0.75f);
        face = VY_LOCAL::faceOf(*w);
        String8 const old = dir + "old/";
        createDirectory(old);
        for (std::shared_ptr<DfgInput> const & input : {w->coord.node, w->detail.node, w->undo.history.node})
            saveRaw(input->savedBytes(input->value),
                    old + String8(input->savedFile.m_str.substr(input->savedFile.m_str.rfind('/') + 1)), false);
    }
    LogCapture const log;
    std::unique_ptr<AppTavWindow> const w = makeAppTavWindow(dataDir(), dir + "old/");
    EXPECT_EQ(w->coord.cref(), face.coord);
    EXPECT_TRUE(w->detail.cref() == face.detail);
    EXPECT_TRUE(w->undo.history.cref().entry(w->undo.history.cref().next - 1).detail == face.detail);
    EXPECT_EQ(log.oss.str().find("WARNING"), std::string::npos) << log.oss.str();
}
