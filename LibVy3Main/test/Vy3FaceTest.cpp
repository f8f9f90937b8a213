/*
 * Exercises the face coordinate, the VY file that stores it with an optional detail image, and the
 * settings that restore both between runs. Files are built or patched byte by byte in a scratch
 * folder, so the layout is checked apart from the writer, and the reader is given headers the
 * writer would not produce. Failures are caught by failureOf and compared by message, by whether
 * they count as user errors, and by what they leave behind: a failed load must not alter the face,
 * and a refused save must not alter the file.
 */
#include "face/Vy3Face.hpp"

#include "VyFaceTestUtil.hpp"
#include "dataflow/VyDataflowSaved.hpp"

#include <cmath>
#include <limits>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The expected file of a default face: a 40-byte header, then 50 + 30 + 50 coefficients of two
// bytes each, which makes 300. The part sizes stand at bytes 16, 20, 24 and 28 and the detail flag
// at 36; size 3, the flag and the coefficients stay zero.
TestBytes meanFaceBytes()
{
    TestBytes b(300, 0);
    std::memcpy(b.data(), "VRVY0001", 8);
    putU32(b, 16, 50);
    putU32(b, 20, 30);
    putU32(b, 24, 50);
    return b;
}

// Fills parts 0 to 2 with varied multiples of 0.001, the step of the file's values, from -1.0 at k
// = 0, i = 0 up to 0.835 at k = 2, i = 49. The detail is not a complete JPEG, which the file tests
// can use because they compare it only as bytes.
Face3 sampleFace()
{
    Face3 face;
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < face.coord.crd[k].size(); ++i)
            face.coord.crd[k][i] = float(int(i * 37 + k * 11) % 2001 - 1000) * 0.001f;
    face.detail = {0xff, 0xd8, 1, 2, 3};
    return face;
}

}
}

TEST(Sam3Coord, defaultFlatFormAndStandardSizes)
{
    Sam3Coord const def;
    EXPECT_TRUE(def.hasStdDims());
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(def.crd[k].size(), sam3StdDims[k]);
        for (float v : def.crd[k])
            EXPECT_EQ(v, 0.0f);
    }
    // With 80 values the flat form fills parts 0 and 1 (50 + 30), and part 2 becomes zeros at its
    // standard length. With 130 values it fills part 2 as well.
    std::vector<float> flat(80);
    for (size_t i = 0; i < flat.size(); ++i)
        flat[i] = float(i);
    Sam3Coord const c(flat);
    EXPECT_EQ(c.crd[0].front(), 0.0f);
    EXPECT_EQ(c.crd[0].back(), 49.0f);
    EXPECT_EQ(c.crd[1].front(), 50.0f);
    EXPECT_EQ(c.crd[1].back(), 79.0f);
    EXPECT_EQ(c.crd[2], std::vector<float>(50, 0.0f));
    EXPECT_TRUE(c.crd[3].empty());
    EXPECT_TRUE(Sam3Coord(std::vector<float>(130, 1.0f)).crd[2] == std::vector<float>(50, 1.0f));
    // Lengths that end inside a part or beside a boundary raise instead of being padded or cut.
    for (size_t bad : {0u, 49u, 51u, 129u, 131u}) {
        Failure const f = failureOf([&] { Sam3Coord(std::vector<float>(bad)); });
        EXPECT_EQ(f.msg, String8("Internal program error")) << bad;
    }
    Sam3Coord odd;
    odd.crd[1].clear();
    EXPECT_FALSE(odd.hasStdDims());
}

TEST(VyFaceFile, meanFaceIsExactly300BytesAndReadsBack)
{
    String8 const path = faceScratchDir() + "mean.vy";
    saveVyFile(Face3(), path);
    // Comparing the bytes as well as the round trip catches a writer and a reader that changed the
    // layout in the same way.
    EXPECT_EQ(loadRaw(path), VY_LOCAL::meanFaceBytes());
    Face3 const back(path);
    EXPECT_EQ(back, Face3());
}

TEST(VyFaceFile, valueEncodingRoundsAndClamps)
{
    struct Case
    {
        float x;
        int16_t stored;
        float back;
    };
    // Values are stored in thousandths, with ties rounded upwards: 0.0005 is half a step and gives
    // 1, while -0.0005 gives 0 and -1.2345 gives -1234. Results beyond 16 bits are clamped, so
    // 40.0, which would be 40000, is stored as 32767 and reads back as 32.767.
    Case const cases[] = {
        {0.0005f, 1, 0.001f},       {-0.0005f, 0, 0.0f},     {0.0015f, 2, 0.002f},       {40.0f, 32767, 32.767f},
        {-40.0f, -32768, -32.768f}, {1e30f, 32767, 32.767f}, {-1e30f, -32768, -32.768f}, {-1.2345f, -1234, -1.234f},
    };
    for (Case const & c : cases) {
        EXPECT_EQ(encodeVyValue(c.x), c.stored) << c.x;
        EXPECT_FLOAT_EQ(decodeVyValue(c.stored), c.back) << c.x;
    }
}

TEST(VyFaceFile, detailRoundTripAndFileSizes)
{
    String8 const dir = faceScratchDir();
    Face3 face = VY_LOCAL::sampleFace();
    face.detail.assign(1000, 0x5a);
    saveVyFile(face, dir + "d.vy");
    TestBytes const bytes = loadRaw(dir + "d.vy");
    // The 300 bytes of a face without detail, a 4-byte count and the 1000 detail bytes.
    ASSERT_EQ(bytes.size(), 1304u);
    uint32_t flag, count;
    std::memcpy(&flag, bytes.data() + 36, 4);
    std::memcpy(&count, bytes.data() + 300, 4);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(count, 1000u);
    Face3 const back(dir + "d.vy");
    EXPECT_EQ(back.detail, face.detail);
    // Rounding to thousandths loses up to 0.0005; the tolerance leaves a little more for float
    // error.
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < face.coord.crd[k].size(); ++i)
            EXPECT_NEAR(back.coord.crd[k][i], face.coord.crd[k][i], 0.0006f);
    // Part 3 is never written; a coordinate that had one reads back without it.
    Face3 withPart3 = face;
    withPart3.coord.crd[3] = {1.0f, 2.0f};
    saveVyFile(withPart3, dir + "p3.vy");
    EXPECT_EQ(loadRaw(dir + "p3.vy"), bytes);
}

TEST(VyFaceFile, readerRulesOfTheHeader)
{
    String8 const dir = faceScratchDir();
    // Detail flag 2 with trailing bytes: no detail, and a detail held before stays.
    TestBytes b = VY_LOCAL::meanFaceBytes();
    putU32(b, 36, 2);
    b.insert(b.end(), {4, 0, 0, 0, 1, 2, 3, 4});
    writeBytes(dir + "flag2.vy", b);
    Face3 face;
    // A detail set beforehand shows whether the loader clears it or leaves it alone.
    face.detail = {9, 9};
    loadVyFile(dir + "flag2.vy", face);
    EXPECT_EQ(face.detail, TestBytes({9, 9}));
    EXPECT_EQ(face.coord, Sam3Coord());

    // Sizes (10, 0, 0, 0): a short part 0 and empty parts 1 and 2.
    TestBytes s(40 + 20, 0);
    std::memcpy(s.data(), "VRVY0001", 8);
    putU32(s, 16, 10);
    s[40] = 0xe8; // 1000 -> 1.0
    s[41] = 0x03;
    writeBytes(dir + "ten.vy", s);
    Face3 const ten(dir + "ten.vy");
    EXPECT_EQ(ten.coord.crd[0].size(), 10u);
    EXPECT_EQ(ten.coord.crd[0][0], 1.0f);
    // Parts with size 0 in the header come back empty; they do not keep the standard-length zeros
    // of a default coordinate.
    EXPECT_TRUE(ten.coord.crd[1].empty() && ten.coord.crd[2].empty() && ten.coord.crd[3].empty());
    EXPECT_FALSE(ten.coord.hasStdDims());
}

TEST(VyFaceFile, badFilesAreUserErrorsAndLeaveTheFaceUntouched)
{
    String8 const dir = faceScratchDir();
    Face3 const original = VY_LOCAL::sampleFace();
    struct Case
    {
        char const * name;
        // Patches a fresh copy of the valid mean file, so each case has a single defect.
        std::function<void(TestBytes &)> damage;
        char const * innerMsg;
    };
    Case const cases[] = {
        {"magic", [](TestBytes & b) { b[7] = '2'; }, "File is not an .VY file or is corrupt"},
        {"n3", [](TestBytes & b) { putU32(b, 28, 5); },
         "The face file has colour-asymmetric coefficients, which no face model has"},
        {"n0big", [](TestBytes & b) { putU32(b, 16, 51); }, "The face file has more coefficients than the face model"},
        {"n1huge", [](TestBytes & b) { putU32(b, 20, 0xffffffffu); },
         "The face file has more coefficients than the face model"},
        {"short", [](TestBytes & b) { b.resize(299); }, "VY file is shorter than its header states"},
        {"detailcount",
         [](TestBytes & b) {
             // The flag announces detail, and the count that follows is 0x7fffffff, low byte
             // first, with just two bytes behind it. The reader has to compare the count with what
             // is left in the file.
             putU32(b, 36, 1);
             b.insert(b.end(), {0xff, 0xff, 0xff, 0x7f, 1, 2});
         },
         "VY file is shorter than its header states"},
    };
    for (Case const & c : cases) {
        TestBytes b = VY_LOCAL::meanFaceBytes();
        c.damage(b);
        String8 const path = writeBytes(dir + c.name + ".vy", b);
        Face3 face = original;
        Failure const f = failureOf([&] { loadVyFile(path, face); });
        EXPECT_TRUE(f.userError) << c.name << ": " << f.all;
        // msg holds the specific cause, while all also carries the general message and the path
        // added around it.
        EXPECT_EQ(f.msg, String8(c.innerMsg)) << c.name;
        EXPECT_NE(f.all.m_str.find(path.m_str), std::string::npos) << c.name;
        EXPECT_NE(f.all.m_str.find("File is not an .VY file or is corrupt"), std::string::npos) << c.name;
        // The face must be equal to its old value in full, so nothing may be assigned to it until
        // the whole file has been accepted.
        EXPECT_EQ(face, original) << c.name;
    }
    // Every truncation of a file with detail fails the same way.
    Face3 withDetail = original;
    saveVyFile(withDetail, dir + "whole.vy");
    TestBytes const whole = loadRaw(dir + "whole.vy");
    // The whole file has 300 + 4 + 5 = 309 bytes, so the cuts fall in the header, the
    // coefficients, the detail count and the detail itself, and include the empty file.
    for (size_t n = 0; n < whole.size(); ++n) {
        String8 const path = writeBytes(dir + "cut.vy", TestBytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
        Face3 face = original;
        Failure const f = failureOf([&] { loadVyFile(path, face); });
        EXPECT_TRUE(f.userError) << n;
        EXPECT_EQ(face, original) << n;
    }
    // A missing file is the stream's open error.
    Failure const missing = failureOf([&] { Face3(dir + "none.vy"); });
    EXPECT_EQ(missing.msg, String8("Unable to read file (ifstream::open)"));
}

TEST(VyFaceFile, nonFiniteValuesAreRefusedAndTheOldFileStays)
{
    String8 const dir = faceScratchDir();
    String8 const path = dir + "face.vy";
    // A valid file is put in place first, to show that a refused save neither truncates nor
    // replaces it.
    saveVyFile(Face3(), path);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        Face3 face;
        face.coord.crd[2][7] = bad;
        Failure const f = failureOf([&] { saveVyFile(face, path); });
        EXPECT_TRUE(f.raised);
        EXPECT_EQ(f.msg, String8("Face not saved: a coefficient is not a finite number"));
        EXPECT_EQ(loadRaw(path), VY_LOCAL::meanFaceBytes());
    }
    Failure const noDir = failureOf([&] { saveVyFile(Face3(), dir + "missing/dir/face.vy"); });
    EXPECT_TRUE(noDir.raised);
    // A place that cannot be written is the user's to correct: a user error naming the path,
    // which the window guard shows as a plain message without an error report.
    EXPECT_TRUE(noDir.userError);
    EXPECT_NE(noDir.all.as_utf8().find("Unable to save the face file : " + (dir + "missing/dir/face.vy").as_utf8()),
              std::string::npos);
    // A coefficient that is not finite is no mistake of the user's, so this failure must not be
    // marked as a user error, unlike the unwritable path above.
    EXPECT_FALSE(failureOf([&] {
                     Face3 face;
                     face.coord.crd[0][0] = std::numeric_limits<float>::quiet_NaN();
                     saveVyFile(face, path);
                 }).userError);
}

TEST(VyFaceFile, weightedSum)
{
    // 0.25 * 1 + 0.75 * 3 = 2.5 and 0.25 * 2 + 0.75 * 5 = 4.25, both exact in float. Lists of
    // different lengths raise.
    EXPECT_EQ(weightedSum({1.0f, 2.0f}, {3.0f, 5.0f}, 0.25f, 0.75f), std::vector<float>({2.5f, 4.25f}));
    Failure const f = failureOf([] { weightedSum({1.0f}, {1.0f, 2.0f}, 0.5f, 0.5f); });
    EXPECT_EQ(f.msg, String8("Internal program error"));
}

TEST(Sam3CoordSetting, restoresOnlyStandardFiniteCoordinates)
{
    String8 const dir = faceScratchDir();
    Sam3Coord custom;
    custom.crd[0][3] = 1.5f;
    custom.crd[2][49] = -0.25f;
    for (bool binary : {false, true}) {
        String8 const path = dir + (binary ? "bin" : "txt") + "Coord";
        {
            // The inner scope destroys this input before a second one is made on the same path.
            IPT<Sam3Coord> const in = makeSavedIPT(Sam3Coord(), path, binary);
            in.set(custom);
        }
        IPT<Sam3Coord> const back = makeSavedIPT(Sam3Coord(), path, binary);
        EXPECT_EQ(back.cref(), custom) << binary;
    }
    // Text files of the right shape but wrong sizes, or with values that are not finite:
    // the default, with one warning each.
    char const * const texts[] = {
        "{\n crd {\n  m [ [ 1 2 ] [ ] [ ] [ ] ]\n }\n}\n",
        "{\n crd {\n  m [ [ ] [ ] [ ] ]\n }\n}\n",
    };
    for (char const * text : texts) {
        String8 const path = dir + "bad";
        saveRawString(String8(text), path + ".txt", false);
        LogCapture log;
        // The first text has four parts of sizes 2, 0, 0 and 0, the second only three parts. The
        // default passed here is custom, not a zero coordinate, so the check can tell the fallback
        // from a blank result.
        IPT<Sam3Coord> const in = makeSavedIPT(custom, path, false);
        EXPECT_EQ(in.cref(), custom) << text;
        EXPECT_EQ(log.count("WARNING"), 1u) << log.text();
        // Removes the node's destruction hook, so that it does not run when the input goes out of
        // scope.
        in.node->onDestruct = nullptr;
    }
    {
        Sam3Coord withNan;
        withNan.crd[0][0] = std::numeric_limits<float>::quiet_NaN();
        // Writes the message directly to the .bin file, so the sizes are right and the NaN is the
        // one reason to reject it.
        saveRaw(toMessage(withNan), dir + "nan.bin", false);
        LogCapture log;
        IPT<Sam3Coord> const in = makeSavedIPT(custom, dir + "nan", true);
        EXPECT_EQ(in.cref(), custom);
        EXPECT_EQ(log.count("WARNING"), 1u) << log.text();
        in.node->onDestruct = nullptr;
    }
}

TEST(DetailSetting, byteListRestoresBinaryAndText)
{
    String8 const dir = faceScratchDir();
    // Includes a zero byte, a quote (0x22) and a newline (0x0a), which a text form could easily
    // mangle.
    TestBytes const jpeg = {0xff, 0xd8, 0x00, 0x22, 0x0a, 0xff};
    for (bool binary : {false, true}) {
        String8 const path = dir + (binary ? "b" : "t") + "Texture";
        {
            IPT<TestBytes> const in = makeSavedIPT(TestBytes(), path, binary);
            in.set(jpeg);
        }
        EXPECT_EQ(makeSavedIPT(TestBytes(), path, binary).cref(), jpeg) << binary;
    }
}
