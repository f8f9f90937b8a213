/*
 * Checks the text form of an image: its size, then the lowest and highest value of each channel.
 */
#include "image/VyImageText.hpp"

#include "VyImageTestUtil.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace Vy;

TEST(VyImageText, TextForm)
{
    std::ostringstream empty;
    empty << ImgRgba8{};
    EXPECT_EQ(empty.str(), "Empty image");

    ImgRgba8 const img(2, 1, std::vector<Rgba8>{Rgba8(0, 10, 20, 255), Rgba8(5, 10, 30, 255)});
    std::ostringstream oss;
    oss.precision(3);
    // The stream is set to hex and precision 3: the bounds must still come out in decimal, and
    // both settings must survive the output.
    oss << std::hex << img;
    std::string const text = oss.str();
    EXPECT_EQ(text.rfind("Dimensions: [2,1]", 0), 0u) << text;
    size_t at = 0;
    for (char const * line : {"Channel bounds: ", "[ 0  5  ]", "[ 10  10  ]", "[ 20  30  ]", "[ 255  255  ]"}) {
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in " << text;
    }
    EXPECT_TRUE(oss.flags() & std::ios_base::hex);
    EXPECT_EQ(oss.precision(), 3);
}
