/*
 * Tests how errors gather contexts and how these become text. An exception holds a list of
 * contexts, innermost first, each with an English message, an optional local message and optional
 * data; code that passes it on may append more. The raisers for system errors put the system's own
 * description first and the caller's message second, so most checks look at contexts[0] and
 * contexts[1] separately. System error tests set the thread's last error and then call the raiser
 * at once, as other calls could change it.
 */
#include "core/VyException.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Outside Windows errno plays the part of the last error, which lets the same tests run on both
// kinds of platform.
void setLastSystemError(uint32_t code)
{
#ifdef _WIN32
    SetLastError(code);
#else
    errno = static_cast<int>(code);
#endif
}

// The system context of a Windows error, whatever the platform's texts are.
void expectSystemContext(VyExceptionContext const & ctx, uint32_t code)
{
    // The code is written as eight hex digits, so 5 gives "0x00000005".
    EXPECT_EQ(ctx.data, "0x" + toHex32(code));
    EXPECT_FALSE(ctx.msg.empty());
    for (String8 const & text : {ctx.msg, ctx.msgLocal}) {
        if (!text.empty()) {
            char const last = text.m_str.back();
            EXPECT_TRUE(last != '\n' && last != '\r') << text;
        }
    }
    // The English text is not empty here, so this holds when the local text is a real translation
    // or is left empty, and fails when the same text is stored twice.
    EXPECT_NE(ctx.msgLocal, ctx.msg);
}

}
}

TEST(VyException, MessageAloneHasOneContextWithoutData)
{
    VyException const e("Unable to open");
    ASSERT_EQ(e.contexts.size(), 1u);
    EXPECT_TRUE(e.contexts[0].msgLocal.empty());
    EXPECT_TRUE(e.contexts[0].data.empty());
    // A context without data is printed without the " : " separator, and each context ends with a
    // line break.
    EXPECT_EQ(e.englishMessage(), String8("Unable to open\n"));
    EXPECT_EQ(e.userMessage(), String8("Unable to open\n"));
}

TEST(VyException, TextsListContextsInnermostFirst)
{
    VyException const e = caught([] {
        try {
            throwVyException("Unable to read file", "C:\\a.vy");
        }
        catch (VyException & inner) {
            inner.addContext("Loading face");
            inner.addContext("Outer", "x");
            throw;
        }
    });
    EXPECT_EQ(e.englishMessage(), String8("Unable to read file : C:\\a.vy\nLoading face\nOuter : x\n"));

    VyException const local({{"Access denied", "Zugriff verweigert", "0x00000005"}, {"Unable to write", "", "p"}});
    EXPECT_EQ(local.englishMessage(), String8("Access denied : 0x00000005\nUnable to write : p\n"));
    // The choice is made for each context: the first has a local message and uses it, the second
    // has none and falls back to English.
    EXPECT_EQ(local.userMessage(), String8("Zugriff verweigert : 0x00000005\nUnable to write : p\n"));
}

TEST(VyException, RaisersAndDerivedTypes)
{
    VyException const e1 = caught([] { throwVyException("m", "d"); });
    EXPECT_EQ(e1.englishMessage(), String8("m : d\n"));
    VyException const e2 = caught([] { throwVyExceptionMsg("m"); });
    EXPECT_EQ(e2.englishMessage(), String8("m\n"));

    try {
        throw VyExceptionUserCancel();
    }
    catch (VyExceptionUserError const &) {
        ADD_FAILURE() << "wrong type";
    }
    catch (VyException const & e) {
        EXPECT_NE(dynamic_cast<VyExceptionUserCancel const *>(&e), nullptr);
        EXPECT_EQ(e.englishMessage(), String8("User cancellation\n"));
    }
    try {
        throw VyExceptionUserError("Not a face file", "x.txt");
    }
    catch (VyExceptionUserError const & e) {
        EXPECT_EQ(e.englishMessage(), String8("Not a face file : x.txt\n"));
    }
    // Copies keep every context.
    VyException a("one");
    a.addContext("two", "d");
    VyException const b = a;
    EXPECT_EQ(b.contexts.size(), 2u);
    EXPECT_EQ(b.englishMessage(), a.englishMessage());
}

TEST(VyException, SourceLocation)
{
    struct Case
    {
        char const * path;
        int line;
        char const * text;
    };
    // The path is cut after its last slash or backslash, whichever comes later, so mixed
    // separators work too. A path ending in a separator and an empty path leave no name, only the
    // colon and the line.
    std::vector<Case> const cases = {
        {"C:\\src\\LibVyBase\\VyString.cpp", 276, "VyString.cpp:276"},
        {"/src/LibVyBase/VyString.cpp", 276, "VyString.cpp:276"},
        {"C:\\src/mixed\\VyMesh.hpp", 1, "VyMesh.hpp:1"},
        {"VyPlain.cpp", 12, "VyPlain.cpp:12"},
        {"dir/", 5, ":5"},
        {"", 0, ":0"},
    };
    for (Case const & c : cases)
        EXPECT_EQ(sourceLocation(c.path, c.line), String8(c.text)) << c.path;
}

TEST(VyException, FailAssertion)
{
    VyException const empty = caught([] { failAssertion("/x/y/VyThing.cpp", 42); });
    ASSERT_EQ(empty.contexts.size(), 1u);
    // The location follows the message after a line break. With no message the data therefore
    // starts with that break.
    EXPECT_EQ(empty.contexts[0].data, String8("\nVyThing.cpp:42"));
    EXPECT_EQ(empty.englishMessage(), String8("Internal program error : \nVyThing.cpp:42\n"));

    VyException const withMsg = caught([] { failAssertion("C:\\y\\VyThing.cpp", 7, "bad index"); });
    EXPECT_EQ(withMsg.englishMessage(), String8("Internal program error : bad index\nVyThing.cpp:7\n"));

    // The macro reports the line it stands on, so this line must stay directly above the
    // assertion.
    int const line = __LINE__ + 1;
    VyException const viaMacro = caught([] { VY_ASSERT_M(1 + 1 == 3, "arith"); });
    EXPECT_EQ(viaMacro.contexts[0].data, "arith\nVyExceptionTest.cpp:" + toStr(line));
    int evaluated = 0;
    // The comma expression would raise the counter if it were evaluated. It stays at 0, so the
    // message costs nothing while the condition holds.
    VY_ASSERT_M(true, (++evaluated, String8("never built")));
    VY_ASSERT(true);
    EXPECT_EQ(evaluated, 0);
}

TEST(VyException, WindowsErrorCodeZero)
{
    VyException const e = caught([] { throwWindowsError(0, "Unable to create directory", "C:\\d"); });
    ASSERT_EQ(e.contexts.size(), 2u);
    // Zero means no error to look up, so a fixed message takes the place of the system text, with
    // neither data nor a local text. The caller's context still follows.
    EXPECT_EQ(e.contexts[0].msg, String8("Unexpected Winodws zero error code"));
    EXPECT_TRUE(e.contexts[0].msgLocal.empty());
    EXPECT_TRUE(e.contexts[0].data.empty());
    EXPECT_EQ(e.englishMessage(), String8("Unexpected Winodws zero error code\nUnable to create directory : C:\\d\n"));
    EXPECT_EQ(e.userMessage(), e.englishMessage());
}

TEST(VyException, WindowsErrorShape)
{
    // 2 is "file not found" both as a Windows error and as errno.
    VyException const e = caught([] { throwWindowsError(2, "Unable to read file", "a.txt"); });
    ASSERT_EQ(e.contexts.size(), 2u);
    VY_LOCAL::expectSystemContext(e.contexts[0], 2);
    EXPECT_EQ(e.contexts[1].msg, String8("Unable to read file"));
    EXPECT_TRUE(e.contexts[1].msgLocal.empty());
    EXPECT_EQ(e.contexts[1].data, String8("a.txt"));
    EXPECT_EQ(e.contexts[0].msg, windowsErrorMessageEnglish(2));
    // The lookup functions themselves return empty texts for zero; the fixed message comes only
    // from raising.
    EXPECT_EQ(windowsErrorMessageEnglish(0), String8());
    EXPECT_EQ(windowsErrorMessageLocal(0), String8());
}

TEST(VyException, WindowsLastErrorVariants)
{
    VyException const e = caught([] {
        VY_LOCAL::setLastSystemError(5);
        throwWindowsLastError("Unable to write file", "b.txt");
    });
    ASSERT_EQ(e.contexts.size(), 2u);
    VY_LOCAL::expectSystemContext(e.contexts[0], 5);
    EXPECT_EQ(e.contexts[1].data, String8("b.txt"));

    VyException const w = caught([] {
        // Set inside the lambda right before the call, so that nothing in between can overwrite
        // the last error.
        VY_LOCAL::setLastSystemError(2);
        failAssertionWin("src\\VyWin.cpp", 9);
    });
    ASSERT_EQ(w.contexts.size(), 2u);
    VY_LOCAL::expectSystemContext(w.contexts[0], 2);
    EXPECT_EQ(w.contexts[1].msg, String8("Internal program error"));
    // Unlike failAssertion, the data here starts with the location, without a leading line break.
    EXPECT_EQ(w.contexts[1].data, String8("VyWin.cpp:9"));

    VyException const r = caught([] {
        VY_LOCAL::setLastSystemError(0);
        failAssertionWinRval("src/VyWin.cpp", 10, 0xFFFFFFFF);
    });
    EXPECT_EQ(r.contexts[0].msg, String8("Unexpected Winodws zero error code"));
    // The return value is appended as eight hex digits without the 0x prefix that the system
    // context uses.
    EXPECT_EQ(r.contexts[1].data, String8("VyWin.cpp:10 rval: FFFFFFFF"));
}

TEST(VyException, CheckHresult)
{
    // An HRESULT reports failure by its top bit, so each non-negative value passes, including 1
    // and the largest positive one.
    for (int32_t hr : {0, 1, 0x7FFFFFFF})
        EXPECT_NO_THROW(checkHresult("VyD3d.cpp", 3, hr));
    VyException const e = caught([] {
        VY_LOCAL::setLastSystemError(0);
        // The top bit of 0x80070057 is set, so the cast gives a negative number and the check
        // raises. The data shows the same bits in hex again.
        checkHresult("C:\\src\\VyD3d.cpp", 77, static_cast<int32_t>(0x80070057));
    });
    ASSERT_EQ(e.contexts.size(), 2u);
    EXPECT_EQ(e.contexts[1].msg, String8("Windows HRESULT"));
    EXPECT_EQ(e.contexts[1].data, String8("VyD3d.cpp:77:HR=80070057"));
}

TEST(VyException, SystemMessagesLoseTrailingLineBreaks)
{
    struct Case
    {
        std::u16string in;
        char const * out;
    };
    // Only line breaks at the end are removed: the second case loses its last three characters but
    // keeps the break between the words. The last case shows the conversion from UTF-16 to UTF-8,
    // where U+00E9 becomes the two bytes C3 A9.
    std::vector<Case> const cases = {
        {u"The system cannot find the file specified.\r\n", "The system cannot find the file specified."},
        {u"Two\r\nlines\n\r\n", "Two\r\nlines"},
        {u"\r\n", ""},
        {u"", ""},
        {u"caf\u00E9", "caf\xC3\xA9"},
    };
    for (Case const & c : cases)
        EXPECT_EQ(systemMessageText(c.in), String8(c.out));
}

#ifdef _WIN32
// Compares against the real Windows message table, so it needs the error constants and
// SetLastError from windows.h.
TEST(VyException, WindowsMessageTable)
{
    String8 const english = windowsErrorMessageEnglish(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(english.empty());
    EXPECT_FALSE(english.m_str.ends_with("\n"));
    // A code the message table does not have gives an empty text.
    EXPECT_EQ(windowsErrorMessageEnglish(0x2FFFFFFF), String8());
    VyException const e = caught([] {
        SetLastError(ERROR_ACCESS_DENIED);
        throwWindowsLastError("Unable to write file", "c.txt");
    });
    // ERROR_ACCESS_DENIED is 5. The raised context must carry that code and the same English text
    // that a direct lookup gives.
    EXPECT_EQ(e.contexts[0].data, String8("0x00000005"));
    EXPECT_EQ(e.contexts[0].msg, windowsErrorMessageEnglish(ERROR_ACCESS_DENIED));
}
#endif
