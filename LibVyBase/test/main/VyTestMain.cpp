// The main of every test executable: GoogleTest's, with a listener that prints the text
// of a VyException escaping a test. GoogleTest knows the text of standard exceptions
// only and reports any other as "Unknown C++ exception thrown in the test body"; it
// reports that failure from inside its catch block, where the exception is still the
// current one, so the listener can rethrow it and read it.
#include "VyTestMain.hpp"

#include "core/VyException.hpp"
#include "platform/VyProcessEnd.hpp"

#include <cstdio>
#include <cstring>
#include <exception>

namespace Vy {

void VyExceptionPrinter::OnTestPartResult(testing::TestPartResult const & result)
{
    if (!result.failed() || !std::strstr(result.message(), "Unknown C++ exception thrown in"))
        return;
    std::exception_ptr const current = std::current_exception();
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    }
    catch (VyException const & exc) {
        std::printf("The exception is a VyException:\n%s", exc.englishMessage().m_str.c_str());
        std::fflush(stdout);
    }
    catch (...) {
    }
}

}

int main(int argc, char ** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new Vy::VyExceptionPrinter);
    // Ends at once after the tests (see endProcessNow): under Wine a slow teardown of the
    // graphics libraries some tests load would otherwise turn the result into a kill.
    Vy::endProcessNow(RUN_ALL_TESTS());
}
