// Helpers shared by the test executables of every library (the folder is on the include
// path of each): the VyException a call raises, the internal check it fails, a fresh
// scratch folder per test, and random draws from a seeded engine of the test's own.
// Header only; every helper reports through GoogleTest.
#ifndef VY_TEST_SUPPORT_HPP
#define VY_TEST_SUPPORT_HPP

#include "core/VyException.hpp"
#include "core/VyGlobals.hpp"
#include "core/VyString.hpp"
#include "platform/VyFileSys.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace Vy {

// The VyException that fn raises; a test failure (and a stand-in exception) when it
// raises none.
inline VyException caught(std::function<void()> const & fn)
{
    try {
        fn();
    }
    catch (VyException const & exc) {
        return exc;
    }
    ADD_FAILURE() << "nothing raised";
    return VyException("nothing raised");
}

// Whether some context's message or data contains the text.
inline bool mentions(VyException const & exc, String8 const & text)
{
    for (VyExceptionContext const & ctx : exc.contexts)
        if (ctx.msg.m_str.find(text.m_str) != std::string::npos || ctx.data.m_str.find(text.m_str) != std::string::npos)
            return true;
    return false;
}

// Runs a callable that must fail an internal check and returns the check's "file:line"
// location, so tests can assert which source file raised it.
inline std::string internalCheckLocation(std::function<void()> const & fn)
{
    try {
        fn();
    }
    catch (VyException const & exc) {
        EXPECT_EQ(exc.contexts.at(0).msg, String8("Internal program error"));
        std::string const & data = exc.contexts.at(0).data.m_str;
        return data.substr(data.find('\n') + 1);
    }
    ADD_FAILURE() << "no internal check failed";
    return std::string();
}

// True when the location names the file (without directories), whatever the line.
inline bool locationIn(std::string const & location, std::string const & fileName)
{
    return location.rfind(fileName + ":", 0) == 0;
}

// fn must fail an internal check whose data mentions sourceName (such as "VyImage").
inline void expectInternalError(std::function<void()> const & fn, char const * sourceName)
{
    VyException const exc = caught(fn);
    ASSERT_FALSE(exc.contexts.empty());
    EXPECT_EQ(exc.contexts[0].msg, "Internal program error");
    EXPECT_NE(exc.contexts[0].data.m_str.find(sourceName), std::string::npos) << exc.contexts[0].data;
}

// Runs fn on a thread of its own whose random engine (globalRandomEngine) is first seeded
// with 'seed': its draws, and so a statistical test's outcome, are the same on every run
// whatever ran before, and the engine of the calling thread is left as it was.
inline void withSeededEngine(uint64_t seed, std::function<void()> const & fn)
{
    std::mt19937_64 const callerBefore = globalRandomEngine();
    std::thread worker([&] {
        globalRandomEngine().seed(seed);
        fn();
    });
    worker.join();
    EXPECT_TRUE(callerBefore == globalRandomEngine());
}

// VY_BUILD_DIR/test-scratch/<library>/<suite>.<test>/ with '/' separators, emptied first.
// Under Wine the build directory's Linux path is a valid path on drive Z.
inline String8 testScratchDir(char const * library)
{
    ::testing::TestInfo const * info = ::testing::UnitTest::GetInstance()->current_test_info();
    String8 const dir =
        String8{VY_BUILD_DIR} + "/test-scratch/" + library + "/" + info->test_suite_name() + "." + info->name() + "/";
    std::filesystem::path const fsDir = toFsPath(dir);
    std::error_code ec;
    // Files left read-only by an earlier failed run must become writable to go.
    if (std::filesystem::exists(fsDir, ec))
        for (auto const & entry : std::filesystem::recursive_directory_iterator(fsDir, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(fsDir, ec);
    std::filesystem::create_directories(fsDir);
    return dir;
}

}

#define EXPECT_INTERNAL_CHECK_IN(statement, fileName)                                                                  \
    do {                                                                                                               \
        std::string const vyLoc_ = ::Vy::internalCheckLocation([&] { statement; });                                    \
        EXPECT_TRUE(::Vy::locationIn(vyLoc_, fileName)) << "raised at " << vyLoc_;                                     \
    } while (false)

#endif
