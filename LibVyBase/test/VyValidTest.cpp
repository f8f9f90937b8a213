/*
 * Pins down how Valid marks a missing value: one reserved number per type stands for invalid, the
 * maximum of the unsigned types and the largest finite double. Comparing an invalid object must
 * work, while reading it must throw.
 */
#include "core/VyValid.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace Vy;

TEST(VyValid, InvalidValues)
{
    EXPECT_EQ(Valid<uint32_t>::invalidValue(), 0xFFFFFFFFu);
    EXPECT_EQ(Valid<uint64_t>::invalidValue(), ~uint64_t(0));
    EXPECT_EQ(Valid<double>::invalidValue(), std::numeric_limits<double>::max());
}

TEST(VyValid, DefaultIsInvalidAndReadingItFails)
{
    Valid<uint32_t> const v;
    EXPECT_FALSE(v.valid());
    // Comparing never fails: it is how callers test a result.
    EXPECT_TRUE(v == Valid<uint32_t>{});
    EXPECT_TRUE(v == Valid<uint32_t>::invalidValue());
    EXPECT_FALSE(v == 3);
    try {
        (void)v.val();
        ADD_FAILURE() << "read an invalid value";
    }
    catch (VyException const & e) {
        EXPECT_EQ(e.contexts[0].msg, String8("Internal program error"));
        // The first context has to name the header, which shows that the check inside Valid raised
        // the error.
        EXPECT_NE(e.contexts[0].data.m_str.find("VyValid.hpp:"), std::string::npos);
    }
    Valid<double> const d;
    // The cast must fail just as val() does, so an invalid number cannot leak out through a
    // conversion.
    EXPECT_THROW_MSG((void)static_cast<double>(d), VyException, "Internal program error");
}

TEST(VyValid, SetReadAndInvalidate)
{
    Valid<uint32_t> v = 7u;
    EXPECT_TRUE(v.valid());
    EXPECT_EQ(v.val(), 7u);
    uint32_t const x = v;
    EXPECT_EQ(x, 7u);
    EXPECT_TRUE(v == 7);
    EXPECT_TRUE(7u == v);
    // Zero is an ordinary value, distinct from the reserved one.
    v = 0u;
    EXPECT_TRUE(v.valid());
    v.invalidate();
    EXPECT_FALSE(v.valid());

    Valid<double> d = -1.5;
    EXPECT_DOUBLE_EQ(d.val(), -1.5);
    d = std::numeric_limits<double>::infinity(); // only the largest finite value is invalid
    EXPECT_TRUE(d.valid());
}
