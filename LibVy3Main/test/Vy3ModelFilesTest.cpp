// The EGM, EGT and VIM files: spec'd numbers, exact round trips through the writers, and
// damaged files that must raise (naming the file) and never crash.
#include "face/Vy3Egm.hpp"
#include "face/Vy3Egt.hpp"
#include "face/Vy3Vim.hpp"

#include "VyFaceTestUtil.hpp"

#include <limits>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Builds a file image with reproducible values spread over the 16-bit range, wrapped by the
// modulo: i = 0, k = 0 gives -32768. The scale grows with k, so modes that change places no longer
// compare equal.
EgmFile sampleEgm(uint32_t numVerts, size_t numSymm, size_t numAsym)
{
    EgmFile egm;
    egm.numVerts = numVerts;
    auto mode = [&](size_t k) {
        EgmModeQ m;
        m.scale = 0.01f * float(k + 1);
        for (size_t i = 0; i < size_t(numVerts) * 3; ++i)
            m.vals.push_back(int16_t(int(i * 7919 + k * 104729) % 65536 - 32768));
        return m;
    };
    for (size_t k = 0; k < numSymm; ++k)
        egm.symm.push_back(mode(k));
    for (size_t k = 0; k < numAsym; ++k)
        egm.asym.push_back(mode(100 + k));
    return egm;
}

// The same idea for colour modes: signed bytes that differ by pixel, channel and mode, so swapped
// planes, rows or modes break the equality. Scales start at 0.5 for symmetric and 50.5 for
// asymmetric modes.
EgtModes sampleEgt(uint32_t w, uint32_t h, size_t numSymm, size_t numAsym)
{
    EgtModes egt;
    egt.dims = Vec2UI(w, h);
    auto mode = [&](size_t k) {
        ScmMode m;
        m.scale = 0.5f + float(k);
        m.image = Img<Vec3SC>(w, h, Vec3SC());
        for (size_t i = 0; i < m.image.m_data.size(); ++i)
            for (size_t c = 0; c < 3; ++c)
                m.image.m_data[i][c] = int8_t(int(i * 31 + c * 7 + k) % 256 - 128);
        return m;
    };
    for (size_t k = 0; k < numSymm; ++k)
        egt.symm.push_back(mode(k));
    for (size_t k = 0; k < numAsym; ++k)
        egt.asym.push_back(mode(50 + k));
    return egt;
}

// Mixes the pair (-1, -1), placed where x + y is a multiple of 5, with pixel-centre positions
// whose second component falls as y grows. In a 7 by 4 map, pixel (1, 0) holds (1.5 / 7, 0.875).
Img<Vec2F> sampleVim(uint32_t w, uint32_t h)
{
    Img<Vec2F> vim(w, h, Vec2F());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            vim.xy(x, y) = (x + y) % 5 == 0 ? Vec2F(-1.0f, -1.0f)
                                            : Vec2F((float(x) + 0.5f) / float(w), 1.0f - (float(y) + 0.5f) / float(h));
    return vim;
}

}
}

TEST(EgmFile, firstPointOfTheSpecExample)
{
    // A 64-byte header, then one mode: a 4-byte scale and three vertices of three 16-bit values,
    // 18 bytes. The header states the vertex count at byte 8 and the symmetric mode count at 12;
    // the asymmetric count at 16 stays zero.
    TestBytes b(64 + 4 + 18, 0);
    std::memcpy(b.data(), "VREGM002", 8);
    putU32(b, 8, 3);
    putU32(b, 12, 1);
    putF32(b, 64, 0.5f);
    int16_t const vals[9] = {2, 4, -6, 0, 0, 0, 1, 1, 1};
    std::memcpy(b.data() + 68, vals, sizeof(vals));
    String8 const path = writeBytes(faceScratchDir() + "a.egm", b);
    std::vector<SsmMode> symm, asym;
    EXPECT_EQ(loadEgm(path, symm, asym), 3u);
    ASSERT_EQ(symm.size(), 1u);
    EXPECT_TRUE(asym.empty());
    // The stored 2, 4, -6 times the scale 0.5.
    EXPECT_EQ(symm[0][0], Vec3F(1.0f, 2.0f, -3.0f));
    EXPECT_EQ(symm[0][2], Vec3F(0.5f, 0.5f, 0.5f));
}

TEST(EgmFile, writerIsTheExactInverseOfTheReader)
{
    String8 const dir = faceScratchDir();
    // Besides an ordinary file this covers modes without vertices, which consist of a scale alone,
    // and vertices without modes.
    for (EgmFile const & egm :
         {VY_LOCAL::sampleEgm(7, 3, 2), VY_LOCAL::sampleEgm(0, 2, 0), VY_LOCAL::sampleEgm(5, 0, 0)}) {
        writeEgmFile(egm, dir + "m.egm");
        EXPECT_EQ(readEgmFile(dir + "m.egm"), egm);
        // With 7 vertices a mode takes 4 + 42 bytes, so the five modes of the first sample make 64
        // + 5 * 46 = 294.
        EXPECT_EQ(loadRaw(dir + "m.egm").size(), 64 + (egm.symm.size() + egm.asym.size()) * (4 + 6 * egm.numVerts));
    }
    // Decoded modes quantised again stay within half a step.
    EgmFile const egm = VY_LOCAL::sampleEgm(9, 2, 1);
    writeEgmFile(egm, dir + "a.egm");
    std::vector<SsmMode> symm, asym;
    loadEgm(dir + "a.egm", symm, asym);
    saveEgm(symm, asym, dir + "b.egm");
    std::vector<SsmMode> symm2, asym2;
    loadEgm(dir + "b.egm", symm2, asym2);
    // Saving from decoded offsets derives a new scale from each mode's largest offset, so the
    // stored integers may differ. A stored -32768 makes the new step larger by 32768 / 32767,
    // which the factor 0.5001 allows for.
    for (size_t k = 0; k < symm.size(); ++k)
        for (size_t j = 0; j < symm[k].size(); ++j)
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(symm2[k][j][c], symm[k][j][c], egm.symm[k].scale * 0.5001f);
    // Quantising keeps offsets within half a step; an all-zero mode stays zero.
    SsmMode const offsets = {Vec3F(1.0f, -2.5f, 0.001f), Vec3F(-0.3f, 0.0f, 2.5f)};
    EgmModeQ const q = quantiseEgmMode(offsets);
    // The largest magnitude, 2.5, maps to 32767. The offset 0.001 is then about 13.1 steps, is
    // stored as 13 and comes back as about 0.00099.
    EXPECT_FLOAT_EQ(q.scale, 2.5f / 32767.0f);
    SsmMode const d = decodeEgmMode(q);
    for (size_t j = 0; j < 2; ++j)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(d[j][c], offsets[j][c], q.scale * 0.5f + 1e-7f);
    // With all offsets zero there is no largest magnitude to divide by, yet the mode must still
    // decode to exact zeros.
    EXPECT_EQ(decodeEgmMode(quantiseEgmMode(SsmMode(4))), SsmMode(4));
    Failure const nan = failureOf([] { quantiseEgmMode({Vec3F(std::numeric_limits<float>::quiet_NaN(), 0, 0)}); });
    EXPECT_TRUE(nan.raised);
    EXPECT_EQ(nan.msg, String8("Shape mode holds an offset that is not a finite number"));
}

TEST(EgmFile, damagedFilesRaiseNamingTheFile)
{
    String8 const dir = faceScratchDir();
    String8 const path = dir + "bad.egm";
    writeEgmFile(VY_LOCAL::sampleEgm(4, 2, 1), dir + "good.egm");
    TestBytes const whole = loadRaw(dir + "good.egm");
    auto read = [](String8 const & p) { readEgmFile(p); };
    // The good file is 64 + 3 * (4 + 24) = 148 bytes with nothing to spare, so losing even the
    // last byte has to be noticed.
    expectEveryTruncationFails(whole, path, read);
    // Bytes 8, 12 and 16 hold the counts 4, 2 and 1. The value 5 is above each of them and asks
    // for slightly more data than there is; the large values test that size arithmetic does not
    // wrap round to something that fits.
    for (size_t offset : {8u, 12u, 16u})
        for (uint32_t v : {5u, 0x10000u, 0xffffffffu})
            expectHostileCountFails(whole, offset, v, path, read);
    TestBytes b = whole;
    b[3] = 'X';
    writeBytes(path, b);
    EXPECT_EQ(failureOf([&] { readEgmFile(path); }).msg, String8("File is not an .EGM file"));
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        b = whole;
        putF32(b, 64 + 4 + 24, bad); // the second mode's scale
        writeBytes(path, b);
        Failure const f = failureOf([&] { readEgmFile(path); });
        EXPECT_EQ(f.msg, String8("EGM file has a mode scale that is not a finite number"));
        EXPECT_EQ(f.data, path);
    }
    b = whole;
    // A zero scale, unlike one that is not finite, is accepted with a warning.
    putF32(b, 64, 0.0f);
    writeBytes(path, b);
    // The capture has to exist before the read, which is what logs the warning.
    LogCapture log;
    EXPECT_EQ(readEgmFile(path).symm[0].scale, 0.0f);
    EXPECT_EQ(log.count("WARNING: Reading SSM with scale 0"), 1u);
    // Trailing bytes are ignored.
    b = whole;
    b.push_back(1);
    writeBytes(path, b);
    EXPECT_EQ(readEgmFile(path), VY_LOCAL::sampleEgm(4, 2, 1));
}

TEST(EgtFile, writerIsTheExactInverseOfTheReader)
{
    String8 const dir = faceScratchDir();
    // Without modes the header may state any size; nothing is sized by it.
    for (EgtModes const & egt : {VY_LOCAL::sampleEgt(5, 3, 2, 3), VY_LOCAL::sampleEgt(4, 4, 0, 0),
                                 VY_LOCAL::sampleEgt(0, 0, 0, 0), EgtModes{Vec2UI(0x08000004u, 3), {}, {}}}) {
        saveEgt(egt, dir + "m.egt");
        EXPECT_EQ(loadEgt(dir + "m.egt"), egt);
    }
    // The header gives rows before columns; planes are R, G, B, rows from the top.
    EgtModes const egt = VY_LOCAL::sampleEgt(5, 3, 1, 0);
    saveEgt(egt, dir + "m.egt");
    TestBytes const b = loadRaw(dir + "m.egt");
    uint32_t h, w;
    std::memcpy(&h, b.data() + 8, 4);
    std::memcpy(&w, b.data() + 12, 4);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(w, 5u);
    // Byte 68 is the first after the header and the scale. Skipping the red plane of 15 pixels,
    // two rows of 5 and one column gives byte 94, the green value of pixel (1, 2).
    EXPECT_EQ(int8_t(b[68 + 15 + 2 * 5 + 1]), egt.symm[0].image.xy(1, 2)[1]);
    // Quantised colour offsets.
    Img<Vec3F> offsets(2, 1, Vec3F());
    offsets.xy(0, 0) = Vec3F(-12.7f, 3.0f, 0.0f);
    offsets.xy(1, 0) = Vec3F(6.3f, 1.0f, -0.06f);
    ScmMode const q = quantiseScmMode(offsets);
    // The largest magnitude, 12.7, maps to 127, so a step is 0.1. Then 3.0 is stored as 30, and
    // -0.06, which is -0.6 steps, rounds to -1.
    EXPECT_FLOAT_EQ(q.scale, 0.1f);
    EXPECT_EQ(q.image.xy(0, 0), Vec3SC(-127, 30, 0));
    EXPECT_EQ(q.image.xy(1, 0), Vec3SC(63, 10, -1));
}

TEST(EgtFile, damagedFilesRaiseNamingTheFile)
{
    String8 const dir = faceScratchDir();
    String8 const path = dir + "bad.egt";
    saveEgt(VY_LOCAL::sampleEgt(3, 2, 2, 1), dir + "good.egt");
    TestBytes const whole = loadRaw(dir + "good.egt");
    auto read = [](String8 const & p) { loadEgt(p); };
    expectEveryTruncationFails(whole, path, read);
    // The fields are rows, columns, symmetric modes and asymmetric modes, here 2, 3, 2 and 1, so 7
    // is too large for each.
    for (size_t offset : {8u, 12u, 16u, 20u})
        for (uint32_t v : {7u, 0x10000u, 0xffffffffu})
            expectHostileCountFails(whole, offset, v, path, read);
    // Modes of zero size.
    TestBytes b = whole;
    // Zero rows are an error here because the file still states modes; the round trip above
    // accepts a 0 by 0 header without any.
    putU32(b, 8, 0);
    writeBytes(path, b);
    EXPECT_EQ(failureOf([&] { loadEgt(path); }).msg, String8("EGT file has modes of zero size"));
    b = whole;
    putF32(b, 64, std::numeric_limits<float>::quiet_NaN());
    writeBytes(path, b);
    EXPECT_EQ(failureOf([&] { loadEgt(path); }).msg, String8("EGT file has a mode scale that is not a finite number"));
    b = whole;
    b[4] = 'X';
    writeBytes(path, b);
    EXPECT_EQ(failureOf([&] { loadEgt(path); }).msg, String8("File is not an .EGT file"));
}

TEST(VimFile, specExampleAndExactRoundTrip)
{
    String8 const dir = faceScratchDir();
    TestBytes b(64 + 16, 0);
    std::memcpy(b.data(), "VIMFF001", 8);
    // Width comes before height here, the reverse of the EGT header. Each pixel is two floats, so
    // the 2 by 1 map needs 16 bytes after the 64-byte header.
    putU32(b, 8, 2);
    putU32(b, 12, 1);
    putF32(b, 64, 0.25f);
    putF32(b, 68, 0.5f);
    putF32(b, 72, -1.0f);
    putF32(b, 76, -1.0f);
    Img<Vec2F> const vim = loadVim(writeBytes(dir + "a.vim", b));
    EXPECT_EQ(vim.width(), 2u);
    EXPECT_EQ(vim.height(), 1u);
    EXPECT_EQ(vim.xy(0, 0), Vec2F(0.25f, 0.5f));
    EXPECT_EQ(vim.xy(1, 0), Vec2F(-1.0f, -1.0f));
    saveVim(vim, dir + "b.vim");
    // Saving must reproduce the hand-built bytes, including the zeros in the rest of the header.
    EXPECT_EQ(loadRaw(dir + "b.vim"), b);
    Img<Vec2F> const big = VY_LOCAL::sampleVim(7, 4);
    saveVim(big, dir + "c.vim");
    EXPECT_EQ(loadVim(dir + "c.vim"), big);
}

TEST(VimFile, damagedFilesRaiseNamingTheFile)
{
    String8 const dir = faceScratchDir();
    String8 const path = dir + "bad.vim";
    saveVim(VY_LOCAL::sampleVim(3, 2), dir + "good.vim");
    TestBytes const whole = loadRaw(dir + "good.vim");
    auto read = [](String8 const & p) { loadVim(p); };
    expectEveryTruncationFails(whole, path, read);
    // The map is 3 wide and 2 high, so 4 is too large for either field: a width of 4 needs 64
    // bytes of positions and the file has 48.
    for (size_t offset : {8u, 12u})
        for (uint32_t v : {4u, 0x10000u, 0xffffffffu})
            expectHostileCountFails(whole, offset, v, path, read);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
        TestBytes b = whole;
        // The second float of the fourth pixel, (0, 1), at byte 92. Negative values as such are
        // allowed, as the pair (-1, -1) shows, but infinities and NaN are refused.
        putF32(b, 64 + 8 * 3 + 4, bad);
        writeBytes(path, b);
        EXPECT_EQ(failureOf([&] { loadVim(path); }).msg,
                  String8("VIM file holds a position that is not a finite number"));
    }
    TestBytes b = whole;
    b[0] = 'W';
    writeBytes(path, b);
    EXPECT_EQ(failureOf([&] { loadVim(path); }).msg, String8("File is not an .VIM file"));
}
