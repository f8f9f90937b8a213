// The listener that the main of every test executable (VyTestMain.cpp) installs: when a
// test fails because an exception escaped it and that exception is a VyException, it
// prints the exception's contexts (GoogleTest prints only "Unknown C++ exception thrown
// in the test body"). Runs on the thread that reports the failure.
#ifndef VY_TEST_MAIN_HPP
#define VY_TEST_MAIN_HPP

#include <gtest/gtest.h>

namespace Vy {

class VyExceptionPrinter : public testing::EmptyTestEventListener
{
public:
    void OnTestPartResult(testing::TestPartResult const & result) override;
};

}

#endif
