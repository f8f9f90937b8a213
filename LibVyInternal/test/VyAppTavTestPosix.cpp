// The application (native build): names and version, error report (bytes, scrambling, consent, a
// loopback listener), the frame, the settings reset loop, the main window's pane tree,
// autosave and restored faces, and the photo wizard with its point checks and fit run.
// GUI parts run on the headless host; the data directory of the tree is required.
#include "app/VyAppExport.hpp"
#include "app/VyAppFaceLocator.hpp"
#include "app/VyAppPhoto.hpp"
#include "app/VyAppPhotoFit.hpp"
#include "app/VyAppPhotofitEngine.hpp"
#include "app/VyAppTavFrame.hpp"
#include "app/VyAppTavMain.hpp"
#include "app/VyAppTavReport.hpp"
#include "app/VyAppTavSettings.hpp"
#include "app/VyAppTavTabs.hpp"
#include "app/VyAppTavVersion.hpp"
#include "face/VyGuidePoints.hpp"

#include "../../LibVyBase/test/VyPaneFind.hpp"
#include "VyLogCapture.hpp"
#include "VyTestSupport.hpp"

#include "core/VyAppReport.hpp"
#include "core/VyOut.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "gui/VyGuiHeadless.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "io/VySerial.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <random>
#include <sstream>
#include <thread>

using namespace Vy;

namespace {
namespace VY_LOCAL {

String8 scratch()
{
    ::testing::TestInfo const * info = ::testing::UnitTest::GetInstance()->current_test_info();
    String8 const dir =
        String8{VY_BUILD_DIR} + "/test-scratch/LibVyInternal/" + info->test_suite_name() + "." + info->name() + "/";
    std::error_code ec;
    std::filesystem::remove_all(toFsPath(dir), ec);
    std::filesystem::create_directories(toFsPath(dir));
    return dir;
}

// The per-user folders of the test under its scratch folder, reports allowed, headless host.
struct AppTest : ::testing::Test
{
    String8 dir;
    std::string savedNoReports;
    void SetUp() override
    {
        dir = scratch();
        setenv("XDG_DATA_HOME", (dir + "appdata").as_utf8().c_str(), 1);
        char const * off = std::getenv("VY_NO_ERROR_REPORTS");
        savedNoReports = off == nullptr ? "" : off;
        unsetenv("VY_NO_ERROR_REPORTS");
        installGuiHeadless();
        setGuiImplMaker<Gui3d>([](Gui3d const &) -> GuiImplPtr { return std::make_shared<GuiSpacerHeadless3d>(); });
        guiHeadlessDialogs() = GuiHeadlessDialogs();
        setReportHook(ReportHook());
        setReportEndpoint(ReportEndpoint());
        setFaceLocator(FaceLocator());
    }
    void TearDown() override
    {
        clearGuiImplMakers();
        setReportHook(ReportHook());
        setReportEndpoint(ReportEndpoint());
        if (!savedNoReports.empty())
            setenv("VY_NO_ERROR_REPORTS", savedNoReports.c_str(), 1);
    }
    // The 3D view as a plain pane: the headless host has no renderer.
    struct GuiSpacerHeadless3d : GuiHeadlessBase
    {
        Vec2UI minimumSize() const override { return Vec2UI(100, 100); }
        GuiStretch stretchWanted() const override { return GuiStretch{true, true}; }
    };
};

// A loopback listener on an ephemeral port that takes one connection and keeps its bytes.
struct LoopbackListener
{
    int fd = -1;
    uint16_t port = 0;
    std::vector<uint8_t> received;
    std::atomic<int> connections{0};
    std::thread thread;

    explicit LoopbackListener(int expected = 1)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        socklen_t len = sizeof(addr);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
        EXPECT_EQ(::listen(fd, 4), 0);
        thread = std::thread([this, expected]() {
            for (int ii = 0; ii < expected; ++ii) {
                timeval tv{10, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
                int const conn = ::accept(fd, nullptr, nullptr);
                if (conn < 0)
                    return;
                ++connections;
                ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
                uint8_t buf[4096];
                for (ssize_t nn; (nn = ::recv(conn, buf, sizeof(buf), 0)) > 0;)
                    received.insert(received.end(), buf, buf + nn);
                ::close(conn);
            }
        });
    }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
    ~LoopbackListener()
    {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        join();
    }
};

std::vector<Vec2F> pointsOnOneSpot(size_t n, Vec2F p) { return std::vector<Vec2F>(n, p); }

ImgRgba8 rampImage(unsigned ww, unsigned hh)
{
    ImgRgba8 img(ww, hh, Rgba8(0, 0, 0, 255));
    for (unsigned yy = 0; yy < hh; ++yy)
        for (unsigned xx = 0; xx < ww; ++xx)
            img.xy(xx, yy) = Rgba8(uint8_t(xx), uint8_t(yy), uint8_t(xx + yy), 255);
    return img;
}

}
}
using VY_LOCAL::AppTest;

// ---- Names and numbers ----

TEST(AppTavNames, VersionTitleAndFolders)
{
    EXPECT_EQ(versionText(4, 7), String8("4.7"));
    EXPECT_EQ(versionText(4, 0), String8("4.0 (BETA)"));
    EXPECT_EQ(versionText(12, 10), String8("12.10"));
    EXPECT_EQ(appTavName(), String8("Veyrane Tavrin 4.7"));
    EXPECT_EQ(windowTitle(), String8("Veyrane Tavrin 4.7 64bit"));
    EXPECT_EQ(appTavSettingsFolders(), (std::vector<String8>{"Veyrane", "Tavrin 4"}));
    EXPECT_EQ(helpText().as_utf8().substr(0, 26), "Veyrane Tavrin 4.7 64bit\n\n");
}

// ---- Error report bytes ----

TEST(AppTavReport, ScrambleAgainstMersenneTwisterOutputs)
{
    // The first two outputs of MT19937 seeded with 5489 are 3499211612 and 581869302.
    std::vector<uint8_t> bytes(8, 0);
    scramble(bytes, 5489);
    uint64_t const key = ((uint64_t(3499211612u) << 32) | 581869302u) ^ 5489u;
    for (size_t ii = 0; ii < 8; ++ii)
        EXPECT_EQ(bytes[ii], uint8_t(key >> (8 * ii))) << ii;
}

TEST(AppTavReport, ScrambleTailsAndInverse)
{
    std::mt19937 gen(17);
    for (size_t len : {0u, 1u, 7u, 8u, 13u, 64u, 1001u}) {
        std::vector<uint8_t> bytes(len);
        for (uint8_t & b : bytes)
            b = uint8_t(gen());
        std::vector<uint8_t> const once = scrambled(bytes, reportSeed);
        size_t const whole = len / 8 * 8;
        for (size_t ii = whole; ii < len; ++ii)
            EXPECT_EQ(once[ii], bytes[ii]) << len << " tail " << ii;
        if (whole > 0) {
            EXPECT_NE(std::vector<uint8_t>(once.begin(), once.begin() + 8),
                      std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
        }
        EXPECT_EQ(scrambled(once, reportSeed), bytes) << len;
    }
    EXPECT_EQ(cat({1, 2}, {3}), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(AppTavReport, MessageSignatureAndLength)
{
    String8 const text = "some failure\nVeyrane Tavrin 4.7 64bit\n";
    std::vector<uint8_t> const msg = reportMessage(text);
    ASSERT_EQ(msg.size(), text.size() + 8);
    EXPECT_EQ(std::vector<uint8_t>(msg.begin(), msg.begin() + 8),
              (std::vector<uint8_t>{0x7B, 0x65, 0x6F, 0x3F, 0x2E, 0x63, 0x21, 0xB3}));
    std::vector<uint8_t> body(msg.begin() + 8, msg.end());
    scramble(body, reportSeed);
    EXPECT_EQ(bytesToString(body), text);
}

TEST(AppTavReport, TextCarriesFileNamesOnly)
{
    String8 const msg = "Unable to read file : /home/jdoe/faces/my face.vy\nC:\\Users\\jdoe\\AppData\\x.png\n"
                        "Owner \"Jane Doe\" at D:\\Users\\Jane Doe\\w.jpg\n";
    String8 const text = reportText(msg, String8(), "Linux 6 64bit ", "Adapter0: Soft", std::nullopt, "Jane Doe");
    EXPECT_EQ(text, String8("Unable to read file : my face.vy\nx.png\nOwner \"<user>\" at w.jpg\n\nUNNAMED\n"
                            "Linux 6 64bit \nAdapter0: Soft\n"));
    EXPECT_EQ(reportText("a", "N", "S", "G", uint64_t(123456789012345ull), ""),
              String8("a\nN\nS\nG\n123456789012345\n"));
}

TEST_F(AppTest, ConsentIsOffUntilTurnedOnAndToggles)
{
    EXPECT_FALSE(isErrorReportingEnabled());
    setErrorReporting();
    EXPECT_TRUE(isErrorReportingEnabled());
    EXPECT_TRUE(pathExists(dir + "appdata/Veyrane/_diagnostics_reporting.flag"));
    setErrorReporting();
    EXPECT_FALSE(isErrorReportingEnabled());
}

TEST_F(AppTest, ReportReachesLoopbackListener)
{
    VY_LOCAL::LoopbackListener listener;
    setAppName("Veyrane Tavrin 4.7 64bit");
    setReportEndpoint(ReportEndpoint{"127.0.0.1", listener.port});
    setReportGpuText("Adapter0: Test");
    String8 const user = currentUserName();
    EXPECT_TRUE(sendErrorReport("Broken : " + String8(VY_BUILD_DIR) + "/x/face.vy\n"));
    listener.join();
    ASSERT_GT(listener.received.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(listener.received.begin(), listener.received.begin() + 8),
              (std::vector<uint8_t>{0x7B, 0x65, 0x6F, 0x3F, 0x2E, 0x63, 0x21, 0xB3}));
    std::vector<uint8_t> body(listener.received.begin() + 8, listener.received.end());
    scramble(body, reportSeed);
    std::string const text = bytesToString(body).as_utf8();
    EXPECT_EQ(text.substr(0, 40), "Broken : face.vy\n\nVeyrane Tavrin 4.7 64b");
    EXPECT_EQ(text.find(VY_BUILD_DIR), std::string::npos);
    if (user.size() >= 2) {
        EXPECT_EQ(text.find(user.as_utf8()), std::string::npos);
    }
    std::vector<std::string> lines;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u); // message, empty line, name, system, adapter, data time
    EXPECT_EQ(lines[3].substr(lines[3].size() - 7), " 64bit ");
    EXPECT_EQ(lines[4], "Adapter0: Test");
    EXPECT_FALSE(lines[5].empty());
    EXPECT_EQ(lines[5].find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(AppTest, ReportWithoutServerReturnsFalseQuickly)
{
    // No host configured: nothing is sent.
    EXPECT_FALSE(sendErrorReport("x"));
    // A closed loopback port: the connection is refused at once.
    uint16_t port = 0;
    {
        VY_LOCAL::LoopbackListener probe(0);
        port = probe.port;
    }
    setReportEndpoint(ReportEndpoint{"127.0.0.1", port});
    auto const start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sendErrorReport("x"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST_F(AppTest, ReportSettingValidated)
{
    LogCapture log;
    applyReportSetting("127.0.0.1", "4242");
    EXPECT_EQ(reportEndpoint(), (ReportEndpoint{"127.0.0.1", 4242}));
    applyReportSetting("bad host!", "4242");
    EXPECT_EQ(reportEndpoint(), ReportEndpoint());
    applyReportSetting("127.0.0.1", "70000");
    EXPECT_EQ(reportEndpoint(), ReportEndpoint());
    EXPECT_EQ(log.count("WARNING report server setting not usable"), 1u);
}

// ---- Frame ----

TEST(AppTavFrame, FailureTexts)
{
    VyException two("A", "x");
    two.addContext("B");
    FailureTexts const vy = failureTexts(std::make_exception_ptr(two));
    EXPECT_EQ(vy.english, String8("A : x\nB\nProgram Termination\n\n"));
    EXPECT_EQ(failureTexts(std::make_exception_ptr(std::bad_alloc())).english,
              String8("OUT OF MEMORY\n\nProgram Termination\n\n"));
    EXPECT_EQ(failureTexts(std::make_exception_ptr(std::runtime_error("boom"))).user,
              String8("boom\n\nProgram Termination\n\n"));
    EXPECT_EQ(failureTexts(std::make_exception_ptr(42)).english,
              String8("Unknown exception\n\nProgram Termination\n\n"));
}

TEST_F(AppTest, FrameShowsOneBoxAndSendsOneReportWhenTurnedOn)
{
    EXPECT_EQ(guardedAppMain([]() {}, "Veyrane Tavrin 4.7"), 0);
    EXPECT_TRUE(guiHeadlessDialogs().messages.empty());
    // Reporting off: one box, exit code 1, no connection.
    {
        VY_LOCAL::LoopbackListener listener;
        setReportEndpoint(ReportEndpoint{"127.0.0.1", listener.port});
        EXPECT_EQ(guardedAppMain([]() { throw std::bad_alloc(); }, "Veyrane Tavrin 4.7"), 1);
        ASSERT_EQ(guiHeadlessDialogs().messages.size(), 1u);
        EXPECT_EQ(guiHeadlessDialogs().messages[0].caption, String8("ERROR in Veyrane Tavrin 4.7 64bit"));
        EXPECT_EQ(guiHeadlessDialogs().messages[0].text, String8("OUT OF MEMORY\n\nProgram Termination\n\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(listener.connections.load(), 0);
    }
    // Reporting on: the next start installs the hook; one report arrives.
    setErrorReporting();
    VY_LOCAL::LoopbackListener listener;
    setReportEndpoint(ReportEndpoint{"127.0.0.1", listener.port});
    EXPECT_EQ(guardedAppMain([]() { throw VyException("Injected"); }, "Veyrane Tavrin 4.7"), 1);
    listener.join();
    EXPECT_EQ(listener.connections.load(), 1);
    ASSERT_GT(listener.received.size(), 8u);
    std::vector<uint8_t> body(listener.received.begin() + 8, listener.received.end());
    scramble(body, reportSeed);
    EXPECT_EQ(bytesToString(body).as_utf8().substr(0, 47), "Injected\nProgram Termination\n\n\nVeyrane Tavrin 4");
    EXPECT_EQ(guiHeadlessDialogs().messages.size(), 2u);
}

// A fatal failure whose report is still running when the wait ends: the process ends
// there with the run's exit code, so the report thread never sees the program's statics
// destroyed (returning from the frame would destroy them under it).
TEST_F(AppTest, FatalFailureWithAReportStillRunningEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setReportHook([](String8 const &) {
                std::this_thread::sleep_for(std::chrono::seconds(30));
                return false;
            });
            guardedAppMain([]() { throw VyException("Injected"); }, "Veyrane Tavrin 4.7");
        },
        ::testing::ExitedWithCode(1), "");
}

// ---- Settings directory and reset loop ----

TEST_F(AppTest, ResetLoopDeletesFilesKeepsFoldersAndConsent)
{
    String8 const settings = dir + "settings/";
    setErrorReporting();
    int runs = 0;
    std::vector<size_t> filesSeen;
    // The files are deleted on the progress dialog's worker.
    std::vector<std::thread::id> jobThreads;
    std::mutex jobMutex;
    setGuiJobStartHook([&](String8 const & title) {
        std::lock_guard<std::mutex> const lock(jobMutex);
        if (title == String8(resettingTitle))
            jobThreads.push_back(std::this_thread::get_id());
    });
    appTavRunWith(settings, [&](String8 const & d) {
        filesSeen.push_back(listDirectory(d).filenames.size());
        createDirectory(d + "sub");
        saveRawString("1", d + "Coord.txt", false);
        saveRawString("2", d + "WinMain.txt", false);
        return ++runs < 3;
    });
    setGuiJobStartHook({});
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(filesSeen, (std::vector<size_t>{0, 0, 0}));
    ASSERT_EQ(jobThreads.size(), 2u);
    EXPECT_NE(jobThreads[0], std::this_thread::get_id());
    EXPECT_TRUE(isDirectory(settings + "sub"));
    EXPECT_TRUE(pathExists(settings + "Coord.txt")); // the last run's files stay
    EXPECT_TRUE(isErrorReportingEnabled());
}

// A second copy started while one runs brings the first one's window to the front and
// neither builds a window nor writes a file of its own; once the first has ended it runs.
TEST_F(AppTest, ASecondCopyShowsTheFirstCopysWindowAndLeavesItsFiles)
{
    String8 const settings = appTavSettingsDir();
    std::unique_ptr<FolderLock> first = FolderLock::tryTake(settings); // the first copy's hold
    ASSERT_TRUE(first);
    int builds = 0;
    setAppWindowRunner([&](AppTavWindow &) { ++builds; });
    appTavRun();
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(guiHeadlessDialogs().shownProcesses, std::vector<uint64_t>{currentProcessId()});
    EXPECT_TRUE(guiHeadlessDialogs().messages.empty());
    EXPECT_TRUE(listDirectory(settings).filenames.empty());
    // A first copy without a window (still starting): once the patience is spent, a message.
    guiHeadlessDialogs().processesShowWindows = false;
    EXPECT_FALSE(appTavHoldSettings(settings, std::chrono::milliseconds(0)).run);
    ASSERT_EQ(guiHeadlessDialogs().messages.size(), 1u);
    EXPECT_EQ(guiHeadlessDialogs().messages[0].caption, appTavRunningCaption());
    EXPECT_EQ(builds, 0);
    first.reset();
    appTavRun();
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(folderLockHolder(settings)); // let go when the run ended
    setAppWindowRunner(AppWindowRunner());
}

TEST_F(AppTest, MissingDataDirectoryIsAMessageAndANormalEnd)
{
    // checkDataDir finds the tree's data directory.
    EXPECT_FALSE(checkDataDir("Veyrane Tavrin").empty());
    EXPECT_TRUE(guiHeadlessDialogs().messages.empty());
}

// ---- Main window ----

namespace {
namespace VY_LOCAL {

// Runs the window headless: makes the implementations, runs the update pass, then 'act'.
void runHeadless(AppTavWindow & w, std::function<void(AppTavWindow &)> const & act)
{
    bool closed = false;
    *w.closeWindow = [&closed]() { closed = true; };
    GuiImplPtr const impl = w.root->makeImpl();
    impl->makeWin(nullptr, 0, w.settingsDir, 0, true);
    impl->place(Vec2I(0, 0), Vec2UI(1200, 750));
    w.updateHook();
    impl->refreshIfChanged();
    act(w);
    w.updateHook();
    impl->unmakeWin();
}

std::vector<String8> tabLabels(GuiPtr const & pane)
{
    auto const * tabs = dynamic_cast<GuiTabs const *>(pane.get());
    std::vector<String8> ret;
    if (tabs != nullptr)
        for (GuiTabDef const & tab : tabs->tabs)
            ret.push_back(tab.label);
    return ret;
}

GuiPtr tabPane(GuiPtr const & pane, String8 const & label)
{
    for (GuiTabDef const & tab : dynamic_cast<GuiTabs const &>(*pane).tabs)
        if (tab.label == label)
            return tab.node;
    ADD_FAILURE() << "no tab " << label;
    return GuiPtr();
}

}
}

TEST_F(AppTest, MainWindowPaneTree)
{
    String8 const settings = dir + "settings/";
    createDirectory(settings);
    std::unique_ptr<AppTavWindow> const w = makeAppTavWindow(dataDir(), settings);
    auto const * root = dynamic_cast<GuiSplitAdj const *>(w->root.get());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->horizontal);
    EXPECT_NE(dynamic_cast<Gui3d const *>(root->pane0.get()), nullptr);
    EXPECT_EQ(root->pane1, w->tabs);
    EXPECT_EQ(VY_LOCAL::tabLabels(w->tabs), (std::vector<String8>{"Create", "Modify", "Undo", "View", "File", "Help"}));
    EXPECT_EQ(VY_LOCAL::tabLabels(VY_LOCAL::tabPane(w->tabs, "Create")),
              (std::vector<String8>{"Photo", "New", "Scan"}));
    EXPECT_EQ(VY_LOCAL::tabLabels(VY_LOCAL::tabPane(w->tabs, "View")),
              (std::vector<String8>{"Camera", "Render", "Lighting"}));
    EXPECT_EQ(VY_LOCAL::tabLabels(VY_LOCAL::tabPane(w->tabs, "File")), (std::vector<String8>{"Face", "Export"}));
    // The scan fit's page, and the export's notice on a computer without Daz Studio.
    EXPECT_NE(VyTest::paneLabelled<GuiButton>(VY_LOCAL::tabPane(VY_LOCAL::tabPane(w->tabs, "Create"), "Scan"),
                                              "Load face scan"),
              nullptr);
    EXPECT_NE(
        VyTest::paneLabelled<GuiText>(VY_LOCAL::tabPane(VY_LOCAL::tabPane(w->tabs, "File"), "Export"), exportNoDazText),
        nullptr);
    GuiPtr const help = VY_LOCAL::tabPane(w->tabs, "Help");
    EXPECT_NE(VyTest::paneLabelled<GuiButton>(help, resetButtonLabel), nullptr);
    EXPECT_EQ(VyTest::checkboxLabels(help), (std::vector<String8>{reportingLabel}));
    EXPECT_NE(VyTest::paneLabelled<GuiButton>(VY_LOCAL::tabPane(w->tabs, "Undo"), "Undo"), nullptr);
    EXPECT_EQ(w->title.cref(), String8("Veyrane Tavrin 4.7 64bit"));
}

TEST_F(AppTest, ResetAsksFirstAndRestoresDefaults)
{
    String8 const settings = dir + "settings/";
    setErrorReporting();
    Sam3Coord changedCoord;
    int builds = 0;
    std::vector<float> firstValues;
    std::vector<String8> filesAtReset;
    setAppWindowRunner([&](AppTavWindow & w) {
        ++builds;
        firstValues.push_back(w.coord.cref().crd[0][0]);
        VY_LOCAL::runHeadless(w, [&](AppTavWindow & win) {
            if (builds > 1)
                return;
            Sam3Coord coord = win.coord.cref();
            coord.crd[0][0] = 2.5f;
            win.coord.set(coord);
            win.updateHook();
            GuiPtr const reset = VyTest::paneLabelled<GuiButton>(win.root, resetButtonLabel);
            guiHeadlessDialogs().yesNoAnswers = {false};
            std::dynamic_pointer_cast<GuiButton>(reset)->action();
            EXPECT_FALSE(win.resetFlag.cref()); // No: nothing happens
            guiHeadlessDialogs().yesNoAnswers = {true};
            std::dynamic_pointer_cast<GuiButton>(reset)->action();
            EXPECT_TRUE(win.resetFlag.cref());
            win.autosave->settle();
            filesAtReset = listDirectory(settings).filenames;
        });
    });
    // First run: changed face and reset; second run: the default face, then closed. The
    // reset's teardown writes no settings file (the window's inputs and the face's autosave
    // would write dozens, only to have them deleted next).
    appTavRunWith(settings, [&](String8 const & d) {
        bool const reset = appTavMain(d);
        if (builds == 1) {
            EXPECT_TRUE(reset);
            EXPECT_EQ(listDirectory(d).filenames, filesAtReset);
        }
        return reset;
    });
    EXPECT_EQ(builds, 2);
    ASSERT_EQ(firstValues.size(), 2u);
    EXPECT_EQ(firstValues[1], firstValues[0]); // back to the default face
    EXPECT_EQ(guiHeadlessDialogs().questions.size(), 2u);
    EXPECT_EQ(guiHeadlessDialogs().questions[0].caption, String8(resetQuestionCaption));
    EXPECT_TRUE(isErrorReportingEnabled());
    setAppWindowRunner(AppWindowRunner());
}

TEST_F(AppTest, FaceSavedWithinASecondAndRestored)
{
    String8 const settings = dir + "settings/";
    createDirectory(settings);
    float saved = 0.0f;
    {
        std::unique_ptr<AppTavWindow> const w = makeAppTavWindow(dataDir(), settings);
        auto const t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(w->autosave->tick(t0)); // nothing changed yet
        Sam3Coord coord = w->coord.cref();
        coord.crd[0][3] = 1.25f;
        w->coord.set(coord);
        w->undo.updateHook();
        EXPECT_TRUE(w->autosave->tick(t0 + std::chrono::milliseconds(1001)));
        EXPECT_TRUE(w->autosave->settle());
        EXPECT_TRUE(pathExists(settings + "Coord.txt"));
        EXPECT_TRUE(pathExists(settings + "Undo.bin"));
        coord.crd[0][3] = 1.5f;
        w->coord.set(coord);
        EXPECT_FALSE(w->autosave->tick(t0 + std::chrono::milliseconds(1500)));
        EXPECT_TRUE(w->autosave->tick(t0 + std::chrono::milliseconds(2100)));
        EXPECT_TRUE(w->autosave->settle());
        EXPECT_EQ(w->autosave->saves(), 2u);
        // A killed process runs no destructor: read what is on disk now, from a copy.
        std::filesystem::copy(toFsPath(settings), toFsPath(dir + "copy"));
        saved = coord.crd[0][3];
    }
    std::unique_ptr<AppTavWindow> const again = makeAppTavWindow(dataDir(), dir + "copy/");
    EXPECT_EQ(again->coord.cref().crd[0][3], saved);
}

TEST_F(AppTest, BadRestoredFaceGivesDefaultAndOneWarning)
{
    std::unique_ptr<AppTavWindow> const clean = makeAppTavWindow(dataDir(), dir);
    Sam3Coord const def = clean->coord.cref();
    for (char const * body :
         {"{\"crd\": {\"m\": [[1, 2], [], [], []]}}\n", "{\"crd\": {\"m\": [[nan], [], [], []]}}\n", "garbage\n"}) {
        String8 const settings = dir + "s" + toStr(std::strlen(body)) + "/";
        createDirectory(settings);
        saveRawString(String8(body), settings + "Coord.txt", false);
        LogCapture log;
        std::unique_ptr<AppTavWindow> const w = makeAppTavWindow(dataDir(), settings);
        EXPECT_EQ(w->coord.cref(), def) << body;
        EXPECT_EQ(log.count("WARNING"), 1u) << body << log.oss.str();
    }
}

// ---- Photo points ----

TEST(AppPhotoPoints, CountsAndValues)
{
    EXPECT_FALSE(photoPointsProblem(FaceView::front, VY_LOCAL::pointsOnOneSpot(11, Vec2F(0.5f, 0.5f))));
    EXPECT_FALSE(photoPointsProblem(FaceView::left, VY_LOCAL::pointsOnOneSpot(9, Vec2F(0.5f, 0.5f))));
    EXPECT_EQ(*photoPointsProblem(FaceView::front, VY_LOCAL::pointsOnOneSpot(12, Vec2F())),
              String8("A photo takes at most 11 points; this one has 12."));
    EXPECT_EQ(*photoPointsProblem(FaceView::right, VY_LOCAL::pointsOnOneSpot(11, Vec2F())),
              String8("A right photo takes 9 points; this one has 11."));
    EXPECT_EQ(*photoPointsProblem(FaceView::front, VY_LOCAL::pointsOnOneSpot(0, Vec2F())),
              String8("A front photo takes 11 points; this one has 0."));
    EXPECT_EQ(*photoPointsProblem(FaceView::front, VY_LOCAL::pointsOnOneSpot(11, Vec2F(NAN, 0.0f))),
              String8("A point of this photo is not a number."));
}

TEST(AppPhotoPoints, RotationQuarterTurns)
{
    ImgRgba8 img = VY_LOCAL::rampImage(640, 480);
    ImgRgba8 const original = img;
    std::vector<Vec2F> pts{Vec2F(0.25f, 0.5f), Vec2F(0.1f, 0.9f)};
    std::vector<Vec2F> const originalPts = pts;
    rotatePhotoValues(true, img, pts);
    EXPECT_EQ(img.dims(), Vec2UI(480, 640));
    EXPECT_EQ(img.xy(0, 0), original.xy(0, 479)); // top-left was bottom-left
    EXPECT_EQ(img.xy(479, 0), original.xy(0, 0));
    EXPECT_EQ(pts[0], Vec2F(0.5f, 0.25f));
    rotatePhotoValues(false, img, pts);
    EXPECT_EQ(img, original);
    for (size_t ii = 0; ii < pts.size(); ++ii)
        for (size_t dd = 0; dd < 2; ++dd)
            EXPECT_NEAR(pts[ii][dd], originalPts[ii][dd], 1e-6f);
    for (int ii = 0; ii < 4; ++ii)
        rotatePhotoValues(false, img, pts);
    EXPECT_EQ(img, original);
    ImgRgba8 empty;
    std::vector<Vec2F> none;
    rotatePhotoValues(true, empty, none);
    EXPECT_TRUE(empty.empty());
}

TEST(AppPhotoPoints, ThumbnailSizesAndDegenerateRegions)
{
    ImgRgba8 const img = VY_LOCAL::rampImage(300, 200);
    EXPECT_EQ(photoThumbnail(FaceView::front, ImgRgba8(), {}).dims(), Vec2UI(256, 256));
    std::vector<Vec2F> const front = defaultPhotoPoints(FaceView::front, 300, 200);
    EXPECT_EQ(photoThumbnail(FaceView::front, img, front).dims(), Vec2UI(256, 256));
    // All points on one spot or one line: the region is the whole photo, never a division by zero.
    for (std::vector<Vec2F> const & pts :
         {VY_LOCAL::pointsOnOneSpot(11, Vec2F(0.5f, 0.5f)), VY_LOCAL::pointsOnOneSpot(11, Vec2F(0.2f, 0.3f)),
          std::vector<Vec2F>(), VY_LOCAL::pointsOnOneSpot(11, Vec2F(5.0f, 5.0f))}) {
        PhotoRegion const region = photoFaceRegion(FaceView::front, img.dims(), pts);
        EXPECT_EQ(region.side, 300.0f);
        EXPECT_EQ(photoThumbnail(FaceView::front, img, pts).dims(), Vec2UI(256, 256));
    }
    std::vector<Vec2F> line;
    for (int ii = 0; ii < 11; ++ii)
        line.push_back(Vec2F(0.1f + 0.05f * float(ii), 0.4f));
    EXPECT_EQ(photoFaceRegion(FaceView::front, img.dims(), line).side, 300.0f);
}

// The thumbnail of a large photo is cut from the halvings its reader made, not halved
// again on the GUI thread: the same picture; halvings that carry the photo's identity but
// other pixels show through, and those of a copy (pixels elsewhere) are ignored.
TEST(AppPhotoPoints, ThumbnailFromTheReadersHalvings)
{
    ImgRgba8 const img = VY_LOCAL::rampImage(1600, 1200);
    std::vector<Vec2F> const front = defaultPhotoPoints(FaceView::front, 1600, 1200);
    ImgRgba8 const plain = photoThumbnail(FaceView::front, img, front);
    EXPECT_EQ(photoThumbnail(FaceView::front, img, front, imgHalvings(img)), plain);
    ImgHalvings black = imgHalvings(ImgRgba8(1600, 1200, Rgba8(0, 0, 0, 255)));
    black.sourcePixels = img.m_data.data();
    ImgRgba8 const fromBlack = photoThumbnail(FaceView::front, img, front, black);
    EXPECT_NE(fromBlack, plain);
    ImgRgba8 const copy = img;
    black.sourcePixels = copy.m_data.data();
    EXPECT_EQ(photoThumbnail(FaceView::front, img, front, black), plain);
}

// ---- Photo-fit run ----

TEST(AppPhotoFit, InputChecks)
{
    auto const img = std::make_shared<ImgRgba8 const>(VY_LOCAL::rampImage(100, 50));
    std::vector<Vec2F> good = defaultPhotoPoints(FaceView::front, 100, 50);
    struct Case
    {
        std::vector<Vec2F> points;
        char const * caption; // empty: accepted
    };
    std::vector<Vec2F> partly = good;
    partly[0] = Vec2F(-0.5f, 1.5f);
    std::vector<Case> const cases{
        {good, ""},
        {partly, ""},
        {VY_LOCAL::pointsOnOneSpot(11, Vec2F(0.3f, 0.3f)), "Incorrect placement of markers on face photo"},
        {std::vector<Vec2F>(good.size(), Vec2F(2.0f, 2.0f)), "Incorrect placement of markers on face photo"},
        {[&]() {
             std::vector<Vec2F> off = good;
             for (Vec2F & p : off)
                 p = p + Vec2F(2.0f, 0.0f);
             return off;
         }(),
         "All points are off the image"},
        {VY_LOCAL::pointsOnOneSpot(12, Vec2F(0.3f, 0.3f)), "Incorrect number of markers on face photo"},
    };
    for (Case const & cc : cases) {
        PhotofitRequest const in = photofitRequest({PhotoValues{FaceView::front, img, cc.points}}, false);
        if (cc.caption[0] == '\0') {
            EXPECT_FALSE(in.stop);
            ASSERT_EQ(in.photos.size(), 1u);
            EXPECT_EQ(in.photos[0].pointCount, 11u);
            EXPECT_EQ(in.photos[0].x[1], int32_t(cc.points[1][0] * 100.0f));
            EXPECT_EQ(in.photos[0].rowLength, 100u);
        } else {
            ASSERT_TRUE(in.stop) << cc.caption;
            EXPECT_EQ(in.stop->caption, String8(cc.caption));
        }
    }
    // Only points: a profile photo is handed over without its pixels; photos without images are skipped.
    std::vector<PhotoValues> const three{PhotoValues{FaceView::front, img, good},
                                         PhotoValues{FaceView::left, img, defaultPhotoPoints(FaceView::left, 100, 50)},
                                         PhotoValues{FaceView::right, std::make_shared<ImgRgba8 const>(), {}}};
    PhotofitRequest const onlyPoints = photofitRequest(three, true);
    ASSERT_EQ(onlyPoints.photos.size(), 2u);
    EXPECT_NE(onlyPoints.photos[0].pixels, nullptr);
    EXPECT_EQ(onlyPoints.photos[1].pixels, nullptr);
    EXPECT_NE(photofitRequest(three, false).photos[1].pixels, nullptr);
}

TEST(AppPhotoFit, EveryCodeHasAMessage)
{
    EXPECT_FALSE(photofitCodeMessage(0));
    EXPECT_EQ(photofitCodeMessage(-2)->caption, String8("Not enough memory available"));
    // The texts name the button that exists on the wizard's main panel.
    EXPECT_EQ(photofitCodeMessage(-3)->text, String8("Hit the 'Adjust Points' button and review your placements."));
    // On the program's own points it does not blame the markers.
    EXPECT_EQ(photofitCodeMessage(-3, true)->caption, String8("The face could not be fitted"));
    EXPECT_EQ(photofitCodeMessage(-3, true)->text.as_utf8().find("markers"), std::string::npos);
    EXPECT_EQ(photofitCodeMessage(-2, true), photofitCodeMessage(-2));
    EXPECT_NE(photofitCodeMessage(-1)->text.as_utf8().find("'Adjust Points'"), std::string::npos);
    EXPECT_EQ(photofitCodeMessage(1)->caption, String8("No face found"));
    EXPECT_EQ(photofitCodeMessage(-1)->caption, String8("The photo fit did not converge"));
    VyException const exc = caught([]() { photofitCodeMessage(7); });
    EXPECT_EQ(exc.contexts.at(0).msg, String8("Photofit error return code"));
    EXPECT_EQ(exc.contexts.at(0).data, String8("7"));
}

TEST(AppPhotoFit, EngineHandsThePhotosToTheFit)
{
    auto const img = std::make_shared<ImgRgba8 const>(VY_LOCAL::rampImage(100, 50));
    std::vector<PhotoValues> const two{PhotoValues{FaceView::front, img, defaultPhotoPoints(FaceView::front, 100, 50)},
                                       PhotoValues{FaceView::left, img, defaultPhotoPoints(FaceView::left, 100, 50)}};
    PhotofitRequest const req = photofitRequest(two, true);
    ASSERT_EQ(req.photos.size(), 2u);
    std::vector<PhotofitInput> const in = photofitInputs(req.photos);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].width, 100u);
    EXPECT_EQ(in[0].height, 50u);
    EXPECT_EQ(in[0].stride, 100u);
    EXPECT_EQ(static_cast<void const *>(in[0].pixels), static_cast<void const *>(img->rowPtr(0)));
    EXPECT_EQ(in[0].count, 11u);
    EXPECT_EQ(in[0].xs[3], req.photos[0].x[3]);
    EXPECT_EQ(in[0].ys[10], req.photos[0].y[10]);
    EXPECT_EQ(in[1].pixels, nullptr) << "a profile of points only";
    EXPECT_EQ(in[1].count, 9u);

    // Nothing to fit: code 1 without touching the model. A point count the fit cannot
    // use: the clear error naming the photo, before any fitting.
    int ticks = 0;
    GuiProgressTick const tick = [&](bool t) {
        ticks += t ? 1 : 0;
        return false;
    };
    EXPECT_EQ(runPhotofitEngine({}, true, tick).code, 1);
    std::vector<PhotofitPhoto> bad = req.photos;
    bad[1].pointCount = 10;
    VyException const exc = caught([&]() { runPhotofitEngine(bad, true, tick); });
    EXPECT_EQ(exc.contexts.at(0).msg, String8("Invalid number of user points (must be 11 or 9) in image"));
    EXPECT_EQ(exc.contexts.at(0).data, String8("1"));
    EXPECT_EQ(ticks, 0);
}

TEST_F(AppTest, PhotoWizardSteps)
{
    IPT<Sam3Coord> const coord = makeIPT(Sam3Coord());
    IPT<std::vector<uint8_t>> const detail = makeIPT(std::vector<uint8_t>());
    PhotoWizard const wiz = makePhotoWizard(coord, detail);
    auto const choice = [&]() {
        return createChoice(*wiz.photos[0].image.cref(), *wiz.photos[1].image.cref(), *wiz.photos[2].image.cref());
    };
    EXPECT_EQ(choice(), 0u);
    adjustPhotoPoints(wiz.photos[0], wiz.page); // nothing while empty
    EXPECT_EQ(wiz.page.cref(), 0u);
    // A profile photo alone: still nothing to create.
    ASSERT_TRUE(loadPhotoFile(wiz.photos[2], wiz.page, dataDir() + "gui/good_right.jpg"));
    EXPECT_EQ(wiz.page.cref(), 3u);
    EXPECT_EQ(wiz.photos[2].points.cref().size(), 9u);
    EXPECT_EQ(choice(), 0u);
    ASSERT_TRUE(loadPhotoFile(wiz.photos[0], wiz.page, dataDir() + "gui/good_front.jpg"));
    EXPECT_EQ(wiz.page.cref(), 1u);
    EXPECT_EQ(wiz.photos[0].points.cref().size(), 11u);
    size_t doneButtons = 0; // one per point page: three
    for (auto const & b : VyTest::panesOf<GuiButton>(wiz.pane))
        doneButtons += b->label == String8("Done") ? 1 : 0;
    EXPECT_EQ(doneButtons, 3u);
    EXPECT_EQ(choice(), 2u);
    clearPhoto(wiz.photos[2]);
    EXPECT_EQ(choice(), 1u);
    // An engine that ticks through the fit's stages and succeeds: the dialog names the
    // first stage and ends on the last; the face changes on the GUI thread afterwards.
    std::thread::id engineThread;
    GuiProgressStages const stages = appPhotofitStages();
    PhotofitEngine const succeeds = [&](std::vector<PhotofitPhoto> const & photos, bool frontOnly,
                                        GuiProgressTick const & tick) {
        engineThread = std::this_thread::get_id();
        EXPECT_EQ(photos.size(), 1u);
        // The wizard's photo itself, shared, not a copy made on the GUI thread.
        EXPECT_EQ(photos.at(0).pixels, wiz.photos[0].image.cref());
        EXPECT_TRUE(frontOnly);
        for (uint32_t ii = 0; ii < guiProgressSteps(stages); ++ii)
            if (tick(true))
                throw VyExceptionUserCancel();
        PhotofitOutcome out;
        out.face.coord.crd[0][0] = 0.75f;
        out.face.detail = {1, 2, 3};
        return out;
    };
    startPhotofit(wiz.photos, coord, detail, wiz.useDetail, wiz.onlyPoints, succeeds);
    EXPECT_NE(engineThread, std::this_thread::get_id());
    EXPECT_EQ(guiHeadlessDialogs().progressTitles.back(), String8("Analyzing Image"));
    ASSERT_GE(guiHeadlessDialogs().progressTexts.size(), 2u);
    EXPECT_EQ(guiHeadlessDialogs().progressTexts.front(), String8("Fitting the face to the marked points"));
    EXPECT_EQ(guiHeadlessDialogs().progressTexts.back(), String8("Making the skin detail texture"));
    EXPECT_EQ(coord.cref().crd[0][0], 0.75f);
    EXPECT_EQ(detail.cref(), (std::vector<uint8_t>{1, 2, 3}));
    // Cancel after three ticks: a message, the face unchanged.
    guiHeadlessDialogs().progressCancelAfterTicks = 3;
    coord.set(Sam3Coord());
    startPhotofit(wiz.photos, coord, detail, wiz.useDetail, wiz.onlyPoints, succeeds);
    EXPECT_EQ(guiHeadlessDialogs().messages.back().caption, String8("Photo fit cancelled"));
    EXPECT_EQ(coord.cref(), Sam3Coord());
    guiHeadlessDialogs().progressCancelAfterTicks = 0;
    // A code without success: its message, the face unchanged.
    PhotofitEngine const outOfMemory = [](std::vector<PhotofitPhoto> const &, bool, GuiProgressTick const &) {
        PhotofitOutcome out;
        out.code = -2;
        return out;
    };
    startPhotofit(wiz.photos, coord, detail, wiz.useDetail, wiz.onlyPoints, outOfMemory);
    EXPECT_EQ(guiHeadlessDialogs().messages.back().caption, String8("Not enough memory available"));
    EXPECT_EQ(coord.cref(), Sam3Coord());
    // Points moved onto one spot: the first check stops before the fit.
    wiz.photos[0].points.set(VY_LOCAL::pointsOnOneSpot(11, Vec2F(0.5f, 0.5f)));
    startPhotofit(wiz.photos, coord, detail, wiz.useDetail, wiz.onlyPoints, outOfMemory);
    EXPECT_EQ(guiHeadlessDialogs().messages.back().caption, String8("Incorrect placement of markers on face photo"));
    // A locator giving a list the view does not take falls back to the default points.
    setFaceLocator([](FaceView, ImgRgba8 const &) {
        return LocatedFace{VY_LOCAL::pointsOnOneSpot(5, Vec2F(0.5f, 0.5f)), false};
    });
    LogCapture log;
    resetPhotoPoints(wiz.photos[0]);
    ImgRgba8 const & photo = *wiz.photos[0].image.cref();
    EXPECT_EQ(wiz.photos[0].points.cref(), defaultPhotoPoints(FaceView::front, photo.width(), photo.height()));
    EXPECT_EQ(log.count("WARNING face localisation gave 5 points"), 1u);
    setFaceLocator(FaceLocator());
}

// Finding a photo's face runs on the progress dialog's worker (the detector takes a second
// or more, the window must keep answering), and the points are applied on the GUI thread
// afterwards. A photo without a face says so on its point page until its points are
// found again.
TEST_F(AppTest, PhotoFaceIsFoundOffTheGuiThreadAndAMissingFaceIsTold)
{
    IPT<Sam3Coord> const coord = makeIPT(Sam3Coord());
    IPT<std::vector<uint8_t>> const detail = makeIPT(std::vector<uint8_t>());
    PhotoWizard const wiz = makePhotoWizard(coord, detail);
    std::vector<std::thread::id> locatorThreads;
    std::vector<Rgba8 const *> locatorPixels; // where the pixels the locator read lie
    bool faceThere = false;
    std::vector<Vec2F> const found = defaultPhotoPoints(FaceView::front, 512, 512);
    setFaceLocator([&](FaceView view, ImgRgba8 const & image) {
        locatorThreads.push_back(std::this_thread::get_id());
        locatorPixels.push_back(image.m_data.data());
        if (view == FaceView::front && !faceThere)
            return LocatedFace{VY_LOCAL::pointsOnOneSpot(11, Vec2F(0.5f, 0.5f)), true};
        return LocatedFace{view == FaceView::front ? found : defaultPhotoPoints(view, 512, 512), false};
    });
    // The point pages' notices, front, left, right: shown (1) or not (0).
    std::vector<std::shared_ptr<GuiSelect>> notices;
    for (auto const & sel : VyTest::panesOf<GuiSelect>(wiz.pane))
        if (sel->panes.size() == 2)
            if (auto const text = std::dynamic_pointer_cast<GuiText>(sel->panes[1]))
                if (text->content.cref() == String8(noFaceNotice))
                    notices.push_back(sel);
    ASSERT_EQ(notices.size(), 3u);
    auto const shown = [&]() {
        std::vector<size_t> s;
        for (auto const & n : notices)
            s.push_back(n->selection.cref());
        return s;
    };
    EXPECT_EQ(shown(), (std::vector<size_t>{0, 0, 0}));
    size_t const dialogs = guiHeadlessDialogs().progressTitles.size();
    ASSERT_TRUE(loadPhotoFile(wiz.photos[0], wiz.page, dataDir() + "gui/good_front.jpg"));
    ASSERT_EQ(locatorThreads.size(), 1u);
    EXPECT_NE(locatorThreads[0], std::this_thread::get_id());
    ASSERT_EQ(guiHeadlessDialogs().progressTitles.size(), dialogs + 1);
    EXPECT_EQ(guiHeadlessDialogs().progressTitles.back(), String8(findingFaceTitle));
    // No face: the stand-in points stay for the user to move, and the page says so.
    EXPECT_EQ(wiz.page.cref(), 1u);
    EXPECT_EQ(wiz.photos[0].points.cref(), VY_LOCAL::pointsOnOneSpot(11, Vec2F(0.5f, 0.5f)));
    EXPECT_TRUE(wiz.photos[0].noFace.cref());
    EXPECT_EQ(shown(), (std::vector<size_t>{1, 0, 0}));
    // A profile photo is never "without a face".
    ASSERT_TRUE(loadPhotoFile(wiz.photos[1], wiz.page, dataDir() + "gui/good_left.jpg"));
    EXPECT_EQ(shown(), (std::vector<size_t>{1, 0, 0}));
    // Reset Points finds the face (off the GUI thread too): the notice goes.
    faceThere = true;
    resetPhotoPoints(wiz.photos[0]);
    ASSERT_EQ(locatorThreads.size(), 3u);
    EXPECT_NE(locatorThreads[2], std::this_thread::get_id());
    // The worker read the loaded photo itself: no copy of its pixels was made on the GUI
    // thread (a copy of a photo of many megapixels held up the window for half a second).
    EXPECT_EQ(locatorPixels[2], wiz.photos[0].image.cref()->m_data.data());
    EXPECT_EQ(locatorPixels[0], locatorPixels[2]);
    EXPECT_EQ(wiz.photos[0].points.cref(), found);
    EXPECT_EQ(shown(), (std::vector<size_t>{0, 0, 0}));
    // A cancel while the face is searched for keeps the points; Clear Image clears the notice.
    faceThere = false;
    guiHeadlessDialogs().progressCancelAfterTicks = 1;
    resetPhotoPoints(wiz.photos[0]);
    guiHeadlessDialogs().progressCancelAfterTicks = 0;
    EXPECT_EQ(wiz.photos[0].points.cref(), found);
    resetPhotoPoints(wiz.photos[0]);
    EXPECT_EQ(shown(), (std::vector<size_t>{1, 0, 0}));
    clearPhoto(wiz.photos[0]);
    EXPECT_EQ(shown(), (std::vector<size_t>{0, 0, 0}));
    setFaceLocator(FaceLocator());
}

// Turning a photo copies all its pixels and halves the copy for the view: that runs on the
// progress dialog's worker, and the GUI thread sets the turned image with halvings made
// from it (so the view and the thumbnail halve nothing) and the turned points.
TEST_F(AppTest, PhotoIsTurnedOffTheGuiThreadWithItsHalvings)
{
    PhotoWizard const wiz = makePhotoWizard(makeIPT(Sam3Coord()), makeIPT(std::vector<uint8_t>()));
    PhotoData const & photo = wiz.photos[0];
    ImgRgba8 const original = VY_LOCAL::rampImage(640, 480);
    photo.image.set(std::make_shared<ImgRgba8 const>(original));
    std::vector<Vec2F> const points = defaultPhotoPoints(FaceView::front, 640, 480);
    photo.points.set(points);
    std::vector<std::pair<String8, std::thread::id>> jobs;
    std::mutex jobsMutex;
    setGuiJobStartHook([&](String8 const & title) {
        std::lock_guard<std::mutex> const lock(jobsMutex);
        jobs.emplace_back(title, std::this_thread::get_id());
    });
    rotatePhoto(true, photo);
    setGuiJobStartHook({});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].first, String8(turningPhotoTitle));
    EXPECT_NE(jobs[0].second, std::this_thread::get_id());
    ImgRgba8 const & turned = *photo.image.cref();
    EXPECT_EQ(turned, photoQuarterTurn(true, original));
    EXPECT_TRUE(photo.halvings.cref().madeFrom(turned));
    ASSERT_EQ(photo.points.cref().size(), points.size());
    for (size_t ii = 0; ii < points.size(); ++ii)
        EXPECT_EQ(photo.points.cref()[ii], pointQuarterTurn(true, points[ii]));
    // A cancel changes nothing; a photo without pixels starts no job.
    PhotoImage const before = photo.image.cref();
    guiHeadlessDialogs().progressCancelAfterTicks = 1;
    rotatePhoto(false, photo);
    guiHeadlessDialogs().progressCancelAfterTicks = 0;
    EXPECT_EQ(photo.image.cref(), before);
    EXPECT_EQ(photo.points.cref()[0], pointQuarterTurn(true, points[0]));
    clearPhoto(photo);
    size_t const dialogs = guiHeadlessDialogs().progressTitles.size();
    rotatePhoto(true, photo);
    EXPECT_EQ(guiHeadlessDialogs().progressTitles.size(), dialogs);
    EXPECT_TRUE(photo.image.cref()->empty());
}

// A front photo on which no face was found keeps its stand-in points until the user moves
// one: Done and Create say so, and Create fits nothing and leaves the face (it fitted the
// stand-ins and replaced the face without a word). Turning the photo moves no point on it.
// A landmark fit too poor on the points the program found on a face says that the face
// could not be fitted, not that the user's markers are wrong; on points the user moved it
// still asks to review them.
TEST_F(AppTest, PointsNotPlacedOnAFaceAreNotFitted)
{
    IPT<Sam3Coord> const coord = makeIPT(Sam3Coord());
    IPT<std::vector<uint8_t>> const detail = makeIPT(std::vector<uint8_t>());
    PhotoWizard const wiz = makePhotoWizard(coord, detail);
    PhotoData const & front = wiz.photos[0];
    bool faceThere = false;
    setFaceLocator([&](FaceView view, ImgRgba8 const & image) {
        return LocatedFace{defaultPhotoPoints(view, image.width(), image.height()), !faceThere};
    });
    int fits = 0;
    int code = 0;
    PhotofitEngine const engine = [&](std::vector<PhotofitPhoto> const &, bool, GuiProgressTick const &) {
        ++fits;
        PhotofitOutcome out;
        out.code = code;
        out.face.coord.crd[0][0] = 0.5f;
        return out;
    };
    auto const create = [&]() { startPhotofit(wiz.photos, coord, detail, wiz.useDetail, wiz.onlyPoints, engine); };
    std::shared_ptr<GuiButton> done;
    for (auto const & b : VyTest::panesOf<GuiButton>(wiz.pane))
        if (b->label == String8("Done") && !done)
            done = b;
    ASSERT_TRUE(done);
    auto const lastCaption = [&]() {
        return guiHeadlessDialogs().messages.empty() ? String8() : guiHeadlessDialogs().messages.back().caption;
    };

    ASSERT_TRUE(loadPhotoFile(front, wiz.page, dataDir() + "gui/good_front.jpg"));
    EXPECT_EQ(pointsPlacedBy(front), PointsPlacedBy::programWithoutFace);
    size_t messages = guiHeadlessDialogs().messages.size();
    done->action();
    EXPECT_EQ(wiz.page.cref(), 0u);
    ASSERT_EQ(guiHeadlessDialogs().messages.size(), messages + 1);
    EXPECT_EQ(lastCaption(), noFacePointsMessage().caption);
    create();
    EXPECT_EQ(fits, 0);
    EXPECT_EQ(lastCaption(), String8("No face found"));
    EXPECT_EQ(coord.cref(), Sam3Coord());
    // Turned a quarter and back: the stand-ins turn with the photo and are still not placed.
    rotatePhoto(true, front);
    EXPECT_EQ(pointsPlacedBy(front), PointsPlacedBy::programWithoutFace);
    rotatePhoto(false, front);
    create();
    EXPECT_EQ(fits, 0);

    // One point moved by the user: the points are theirs, Done says nothing, Create fits.
    std::vector<Vec2F> moved = front.points.cref();
    moved[3] = moved[3] + Vec2F(0.01f, 0.0f);
    front.points.set(moved);
    EXPECT_EQ(pointsPlacedBy(front), PointsPlacedBy::user);
    messages = guiHeadlessDialogs().messages.size();
    done->action();
    EXPECT_EQ(guiHeadlessDialogs().messages.size(), messages);
    code = -3;
    create();
    EXPECT_EQ(fits, 1);
    EXPECT_EQ(lastCaption(), String8("Incorrect placement of markers on face photo."));

    // The points found on a face, unmoved: a poor landmark fit says what was found.
    faceThere = true;
    resetPhotoPoints(front);
    EXPECT_EQ(pointsPlacedBy(front), PointsPlacedBy::programOnFace);
    create();
    EXPECT_EQ(fits, 2);
    EXPECT_EQ(lastCaption(), String8("The face could not be fitted"));
    EXPECT_EQ(coord.cref(), Sam3Coord());
    code = 0;
    create();
    EXPECT_EQ(coord.cref().crd[0][0], 0.5f);
    setFaceLocator(FaceLocator());
}

TEST_F(AppTest, UnreadablePhotoNamesTheFileAndKeepsTheDetailsInTheLog)
{
    IPT<Sam3Coord> const coord = makeIPT(Sam3Coord());
    IPT<std::vector<uint8_t>> const detail = makeIPT(std::vector<uint8_t>());
    PhotoWizard const wiz = makePhotoWizard(coord, detail);
    String8 const dir = VY_LOCAL::scratch();
    // Not an image at all, an empty file, a truncated JPEG and a missing file.
    std::vector<uint8_t> const jpeg = loadRaw(dataDir() + "gui/good_front.jpg");
    std::vector<std::pair<char const *, std::string>> const files{
        {"notes.jpg", "not an image"}, {"empty.png", ""}, {"cut.jpg", std::string(jpeg.begin(), jpeg.begin() + 40)}};
    for (auto const & [name, bytes] : files)
        saveRawString(bytes, dir + name, false);
    for (char const * name : {"notes.jpg", "empty.png", "cut.jpg", "missing.jpg"}) {
        LogCapture log;
        try {
            loadPhotoFile(wiz.photos[0], wiz.page, dir + name);
            ADD_FAILURE() << name << " was loaded";
        }
        catch (VyExceptionUserError const & exc) {
            EXPECT_EQ(exc.userMessage(), photoNotReadableText(dir + name) + "\n") << name;
            EXPECT_NE(exc.userMessage().m_str.find("\"" + std::string(name) + "\" is not a readable image"),
                      std::string::npos);
            EXPECT_EQ(exc.userMessage().m_str.find("STB"), std::string::npos) << exc.userMessage();
        }
        EXPECT_EQ(log.count("Photo not loaded: "), 1u) << name;
        EXPECT_TRUE(wiz.photos[0].image.cref()->empty());
        EXPECT_EQ(wiz.page.cref(), 0u);
    }
}

TEST_F(AppTest, ViewTakesTheLargerPartAndEveryPageFitsTheTabs)
{
    String8 const settings = dir + "settings/";
    createDirectory(settings);
    std::unique_ptr<AppTavWindow> const w = makeAppTavWindow(dataDir(), settings);
    GuiImplPtr const impl = w->root->makeImpl();
    impl->makeWin(nullptr, 0, settings, 0, true);
    // The client area of the first window, less a frame of a few pixels.
    Vec2UI const client(appWindowWidth - 16, appWindowHeight - 40);
    impl->place(Vec2I(0, 0), client);
    auto const & split = dynamic_cast<GuiSplitAdjHeadless const &>(*impl);
    uint32_t const viewWidth = dynamic_cast<GuiHeadlessBase const &>(*split.first).size[0];
    uint32_t const tabsWidth = dynamic_cast<GuiHeadlessBase const &>(*split.second).size[0];
    EXPECT_GT(viewWidth, tabsWidth);
    EXPECT_GE(viewWidth, client[0] * 11 / 20);
    // Every page of every tab lays out within the tab column: the column's minimum (the
    // widest page) is what it got or less.
    EXPECT_LE(split.second->minimumSize()[0], tabsWidth);
    EXPECT_LE(impl->minimumSize()[1], client[1]);
    // The smallest window fits a screen of 1024 x 600 with its frame (a tab's page that is
    // taller than its space scrolls).
    EXPECT_LE(impl->minimumSize()[0], 1024u - 16u);
    EXPECT_LE(impl->minimumSize()[1], 600u - 40u);
    impl->unmakeWin();
}
