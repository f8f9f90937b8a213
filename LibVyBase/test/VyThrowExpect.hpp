// Test helper: expects a statement to raise a given exception type whose message holds
// a given text, so a test tells the failure it means from any other of the same type.
// For a VyException the message is its English text (every context, "msg : data"
// lines); for a standard exception it is what().
#ifndef VY_THROW_EXPECT_HPP
#define VY_THROW_EXPECT_HPP

#include "core/VyException.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <type_traits>

namespace VyTest {

template<class E>
std::string exceptionText(E const & exc)
{
    if constexpr (std::is_base_of_v<Vy::VyException, E>)
        return exc.englishMessage().m_str;
    else
        return exc.what();
}

}

// Fails unless 'statement' raises 'excType' with 'text' somewhere in its message.
#define EXPECT_THROW_MSG(statement, excType, text)                                                                     \
    do {                                                                                                               \
        bool vyThrown_ = false;                                                                                        \
        try {                                                                                                          \
            statement;                                                                                                 \
        }                                                                                                              \
        catch (excType const & vyExc_) {                                                                               \
            vyThrown_ = true;                                                                                          \
            std::string const vyText_ = ::VyTest::exceptionText(vyExc_);                                               \
            EXPECT_NE(vyText_.find(text), std::string::npos)                                                           \
                << #statement " raised \"" << vyText_ << "\", without \"" << (text) << "\"";                           \
        }                                                                                                              \
        EXPECT_TRUE(vyThrown_) << #statement " raised no " #excType;                                                   \
    } while (false)

#endif
