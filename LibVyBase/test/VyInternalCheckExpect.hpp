// Test helper: runs a callable that must fail an internal check and returns the
// check's "file:line" location, so tests can assert which source file raised it.
#ifndef VY_INTERNAL_CHECK_EXPECT_HPP
#define VY_INTERNAL_CHECK_EXPECT_HPP

#include "core/VyException.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Vy {

inline std::string internalCheckLocation(std::function<void()> const & f)
{
    try {
        f();
    }
    catch (VyException const & e) {
        EXPECT_EQ(e.contexts.at(0).msg, String8("Internal program error"));
        std::string const & data = e.contexts.at(0).data.m_str;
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

}

#define EXPECT_INTERNAL_CHECK_IN(statement, fileName)                                                                  \
    do {                                                                                                               \
        std::string const vyLoc_ = ::Vy::internalCheckLocation([&] { statement; });                                    \
        EXPECT_TRUE(::Vy::locationIn(vyLoc_, fileName)) << "raised at " << vyLoc_;                                     \
    } while (false)

#endif
