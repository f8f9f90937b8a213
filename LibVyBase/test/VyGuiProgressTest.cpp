// The worker side of the progress dialog: results, cancels, failures carried back to
// the GUI thread, and notifications that never flood. Also run under ThreadSanitizer.
#include "gui/VyGuiProgress.hpp"

#include "VyTestSupport.hpp"
#include "core/VyException.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vy;

TEST(GuiProgressThread, ResultsOfCompletedAndCancelledJobs)
{
    // A job that never calls the callback: finished, not cancelled.
    EXPECT_TRUE(guiProgressHeadless([](GuiProgressTick const &) {}));
    // A job that ticks and hands back a value; the caller applies it after the join.
    int result = 0;
    EXPECT_TRUE(guiProgressHeadless([&result](GuiProgressTick const & tick) {
        for (int ii = 0; ii < 100; ++ii)
            tick(true);
        result = 42;
    }));
    EXPECT_EQ(result, 42);
    // Cancel pressed after 10 ticks; the job sees it and returns normally: false. The
    // job ticks until it sees the cancel (a job with a fixed number of ticks could end
    // before a loaded machine lets the waiting thread press Cancel).
    int seenAt = -1;
    EXPECT_FALSE(guiProgressHeadless(
        [&seenAt](GuiProgressTick const & tick) {
            for (int ii = 0;; ++ii)
                if (tick(true)) {
                    seenAt = ii;
                    return;
                }
        },
        10));
    EXPECT_GE(seenAt, 10);
    // The user-cancel exception comes back as itself.
    EXPECT_THROW_MSG(guiProgressHeadless(
                         [](GuiProgressTick const & tick) {
                             while (!tick(true)) {
                             }
                             throw VyExceptionUserCancel();
                         },
                         5),
                     VyExceptionUserCancel, "User cancellation");
}

TEST(GuiProgressThread, FailuresComeBackToTheGuiThread)
{
    VyException const vy = caught([] {
        guiProgressHeadless([](GuiProgressTick const &) {
            VyException exc("inner", "data");
            exc.addContext("outer");
            throw exc;
        });
    });
    ASSERT_EQ(vy.contexts.size(), 2u);
    EXPECT_EQ(vy.contexts[0].msg, String8("inner"));
    EXPECT_EQ(vy.contexts[1].msg, String8("outer"));
    VyException const std =
        caught([] { guiProgressHeadless([](GuiProgressTick const &) { throw std::runtime_error("disk full"); }); });
    EXPECT_EQ(std.contexts.back().msg, String8("std::exception"));
    EXPECT_EQ(std.contexts.back().data, String8("disk full"));
    VyException const other = caught([] { guiProgressHeadless([](GuiProgressTick const &) { throw 7; }); });
    EXPECT_EQ(other.contexts.back().msg, String8("unknown exception"));
    VyException const empty = caught([] { guiProgressHeadless(GuiProgressWork()); });
    EXPECT_EQ(empty.contexts.back().data, String8("bad function call"));
}

TEST(GuiProgressThread, TicksAreCountedAndNotesCoalesced)
{
    std::atomic<int> progressNotes{0}, doneNotes{0};
    GuiProgressJob job(
        [](GuiProgressTick const & tick) {
            for (int ii = 0; ii < 100000; ++ii)
                tick(true);
            for (int ii = 0; ii < 10; ++ii)
                tick(false); // reports the cancel state only
        },
        [&](GuiProgressJob::Note note) { ++(note == GuiProgressJob::Note::done ? doneNotes : progressNotes); });
    ASSERT_TRUE(job.waitDone(std::chrono::seconds(60)));
    EXPECT_TRUE(job.finish());
    // Nobody took the progress, so one note stood for all 100000 ticks.
    EXPECT_EQ(progressNotes.load(), 1);
    EXPECT_EQ(doneNotes.load(), 1);
    EXPECT_EQ(job.takeProgress(), 100000u);
}

TEST(GuiProgressThread, CancelFromTheGuiThreadAndEarlyDestruction)
{
    std::atomic<bool> started{false};
    GuiProgressJob job(
        [&started](GuiProgressTick const & tick) {
            started = true;
            while (!tick(false)) {
                std::this_thread::yield();
            }
        },
        {});
    while (!started)
        std::this_thread::yield();
    EXPECT_FALSE(job.done());
    job.cancel();
    EXPECT_FALSE(job.finish());
    EXPECT_TRUE(job.cancelled());

    // Destroyed without finish(): cancelled and joined, nothing leaks out.
    {
        GuiProgressJob abandoned(
            [](GuiProgressTick const & tick) {
                while (!tick(true)) {
                    std::this_thread::yield();
                }
            },
            {});
    }
}
