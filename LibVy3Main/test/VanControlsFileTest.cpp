// The controls file: exact round trips through the writer in both label forms, the
// optional gender section, and damaged or degenerate files that must raise naming the file.
#include "face/VanControls.hpp"

#include "VyFaceTestUtil.hpp"

#include <limits>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The stored fields of the controls, the derived ones cleared.
Sam3Controls storedOnly(Sam3Controls ctl)
{
    // Everything cleared here is either computed at load or, for the labels, depends on the label
    // form, so two loads of the same numbers from an 8-bit and a UTF-16 file compare equal
    // afterwards. A new derived field has to be cleared here as well. The controls come in by
    // value, so the caller's copy keeps its derived data.
    VanControls & v = ctl.van;
    v.loaded = false;
    v.ageGenderUnits = {};
    v.ageGenderGramInv = {};
    for (auto & r : v.ageGender)
        for (auto & k : r)
            for (auto & c : k)
                c.invSqNorm = 0.0f;
    for (auto & r : v.raceMorphs)
        for (auto & m : r)
            m.invSqNorm = 0.0f;
    for (auto & list : ctl.linear)
        for (LinearControl & c : list) {
            c.wide = false;
            c.labelWide.clear();
        }
    return ctl;
}

// The 32 bytes are the header: the first linear control count follows at offset 32. The linear
// controls vary with their labels and are counted by linearBytes.
constexpr uint64_t sectionsTo4 = 32 + 4080 + 8080 + 302000; // without linear controls
constexpr uint64_t section5 = 80800;

// Each of the four lists takes a 4-byte count, then per control 4 bytes a coefficient, a 4-byte
// label length and the label. With 50 coefficients, "Größe" takes 200 + 4 + 7 = 211 bytes in UTF-8
// and 200 + 4 + 10 = 214 in UTF-16. A control without coefficients still has its length and label.
uint64_t linearBytes(Sam3Controls const & ctl, bool wide)
{
    uint64_t n = 0;
    for (size_t p = 0; p < 4; ++p) {
        n += 4;
        for (LinearControl const & c : ctl.linear[p])
            n += 4 * c.coeffs.data.size() + 4 + (wide ? 2 * utf8ToWide(c.label).size() : c.label.size());
    }
    return n;
}

}
}

TEST(CtlFile, roundTripInBothLabelForms)
{
    String8 const dir = faceScratchDir();
    for (bool withGender : {true, false}) {
        Sam3Controls const ctl = makeTestControls(withGender);
        saveCtl(ctl, dir + "a.ctl", false);
        saveCtl(ctl, dir + "w.ctl", true);
        // The exact size shows that the gender section is either wholly present or wholly absent,
        // and that the label form changes nothing but the label bytes.
        EXPECT_EQ(loadRaw(dir + "a.ctl").size(),
                  VY_LOCAL::sectionsTo4 + VY_LOCAL::linearBytes(ctl, false) + (withGender ? VY_LOCAL::section5 : 0));
        EXPECT_EQ(loadRaw(dir + "w.ctl").size(),
                  VY_LOCAL::sectionsTo4 + VY_LOCAL::linearBytes(ctl, true) + (withGender ? VY_LOCAL::section5 : 0));
        Sam3Controls const a(dir + "a.ctl");
        Sam3Controls const w(dir + "w.ctl");
        EXPECT_EQ(a, ctl);
        EXPECT_TRUE(a.van.loaded && w.van.loaded);
        // The same numbers, and the UTF-16 labels are also given as UTF-8 for the panes.
        EXPECT_EQ(VY_LOCAL::storedOnly(w), VY_LOCAL::storedOnly(a));
        // No clearing is needed for this comparison: the label form touches only the linear
        // controls, so the statistics and all that is derived from them must match between the two
        // forms.
        EXPECT_EQ(w.van, a.van);
        EXPECT_EQ(w.controlLabel(0, 0, 2), String8("Größe"));
        EXPECT_EQ(w.linear[0][2].labelWide, utf8ToWide(String8("Größe")));
        EXPECT_TRUE(w.linear[0][2].wide);
        EXPECT_TRUE(a.linear[0][2].labelWide.empty());
        EXPECT_EQ(a.controlCount(1, 1), 1u);
        EXPECT_TRUE(a.linear[3][0].coeffs.empty());
        EXPECT_EQ(a.van.genderDists[0].mean[0].empty(), !withGender);
        // Writing what was read gives the same bytes.
        saveCtl(w, dir + "w2.ctl", true);
        EXPECT_EQ(loadRaw(dir + "w2.ctl"), loadRaw(dir + "w.ctl"));
    }
}

TEST(CtlFile, derivedDataMatchesTheStoredVectors)
{
    Sam3Controls const ctl = makeTestControls();
    for (size_t r = 0; r < numRaceGroups; ++r)
        for (size_t p = 0; p < 2; ++p) {
            // The stored age and gender directions need not be perpendicular, but the units
            // derived from them must have length 1 and a zero dot product. The sums run in double
            // so that their own rounding stays far below the tolerances.
            auto const & u = ctl.van.ageGenderUnits[r][p];
            double uu0 = 0, uu1 = 0, u01 = 0;
            for (size_t i = 0; i < 50; ++i) {
                uu0 += double(u[0].data[i]) * u[0].data[i];
                uu1 += double(u[1].data[i]) * u[1].data[i];
                u01 += double(u[0].data[i]) * u[1].data[i];
            }
            EXPECT_NEAR(uu0, 1.0, 1e-5);
            EXPECT_NEAR(uu1, 1.0, 1e-5);
            EXPECT_NEAR(u01, 0.0, 1e-5);
            // Ginv x G = identity.
            auto const & a = ctl.van.ageGender[r][0][p].vec.data;
            auto const & g = ctl.van.ageGender[r][1][p].vec.data;
            // The Gram matrix of the raw stored directions, index 0 for age and 1 for gender. It
            // is symmetric, so three sums are enough and the fourth entry is copied.
            double G[2][2] = {};
            for (size_t i = 0; i < 50; ++i) {
                G[0][0] += double(a[i]) * a[i];
                G[0][1] += double(a[i]) * g[i];
                G[1][1] += double(g[i]) * g[i];
            }
            G[1][0] = G[0][1];
            auto const & gi = ctl.van.ageGenderGramInv[r][p];
            for (size_t i = 0; i < 2; ++i)
                for (size_t j = 0; j < 2; ++j)
                    EXPECT_NEAR(gi[i][0] * G[0][j] + gi[i][1] * G[1][j], i == j ? 1.0 : 0.0, 1e-4);
        }
}

TEST(CtlFile, damagedFilesRaiseNamingTheFile)
{
    String8 const dir = faceScratchDir();
    String8 const path = dir + "bad.ctl";
    Sam3Controls const ctl = makeTestControls(true);
    saveCtl(ctl, dir + "good.ctl", false);
    TestBytes const whole = loadRaw(dir + "good.ctl");
    auto read = [](String8 const & p) { Sam3Controls c(p); };
    // Every cut inside the header, the linear controls and section 2, and coarser steps
    // through the large sections (a cut anywhere must fail).
    size_t const dense = 32 + VY_LOCAL::linearBytes(ctl, false) + 8;
    // The small leading sections are cut at every length because each count, label and coefficient
    // there is a separate read that can run short.
    expectEveryTruncationFails(TestBytes(whole.begin(), whole.begin() + std::ptrdiff_t(dense)), path, read);
    // A cut exactly at the end of section 4 is a complete file without genders, as the load
    // further down shows, so a changed step or changed test controls must not make a cut land
    // there.
    expectEveryTruncationFails(whole, path, read, 9973);
    // A cut inside section 5, and one extra byte after section 4.
    size_t const end4 = whole.size() - VY_LOCAL::section5;
    // Once a single byte follows section 4, the whole of section 5 is required: 1, 4 and 80799 of
    // its 80800 bytes all fail alike.
    for (size_t n : {end4 + 1, end4 + 4, whole.size() - 1}) {
        writeBytes(path, TestBytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
        Failure const f = failureOf([&] { read(path); });
        EXPECT_EQ(f.msg, String8("Unable to read header data from file")) << n;
        EXPECT_EQ(f.data, path);
    }
    writeBytes(path, TestBytes(whole.begin(), whole.begin() + std::ptrdiff_t(end4)));
    EXPECT_TRUE(Sam3Controls(path).van.genderDists[1].sampleMatrix.empty());
    // Hostile counts of linear controls and label lengths.
    size_t const count0 = 32, label0 = 32 + 4 + 200;
    // The offsets are the count of the first list and, after that count and the 50 coefficients of
    // the first control, its label length at 32 + 4 + 200 = 236. The values are one past 16 bits,
    // the largest signed and the largest unsigned 32-bit number.
    for (size_t offset : {count0, label0})
        for (uint32_t v : {0x10000u, 0x7fffffffu, 0xffffffffu})
            expectHostileCountFails(whole, offset, v, path, read);
    struct Case
    {
        char const * name;
        std::function<void(TestBytes &)> damage;
        char const * msg;
    };
    // Offsets 16 and 28 hold the first and last of the four part sizes, and 36 is the first
    // coefficient of the first control. The infinity goes into the last float of section 5, so the
    // check must reach the end of the file. A byte 0xff occurs nowhere in valid UTF-8.
    Case const cases[] = {
        {"dims", [](TestBytes & b) { putU32(b, 16, 49); }, "Controls file has part sizes other than 50, 30, 50, 0"},
        {"dims3", [](TestBytes & b) { putU32(b, 28, 1); }, "Controls file has part sizes other than 50, 30, 50, 0"},
        {"nan", [](TestBytes & b) { putF32(b, 36, std::numeric_limits<float>::quiet_NaN()); },
         "Controls file holds a value that is not a finite number"},
        {"infLate", [&](TestBytes & b) { putF32(b, b.size() - 4, std::numeric_limits<float>::infinity()); },
         "Controls file holds a value that is not a finite number"},
        {"utf8", [](TestBytes & b) { b[label0 + 4] = 0xff; }, "Controls file has a label that is not valid UTF-8"},
    };
    for (Case const & c : cases) {
        TestBytes b = whole;
        c.damage(b);
        writeBytes(path, b);
        Failure const f = failureOf([&] { read(path); });
        EXPECT_EQ(f.msg, String8(c.msg)) << c.name;
        // Only the start is compared, since the failure data may go on after the path with details
        // of the damage.
        EXPECT_EQ(f.data.m_str.substr(0, path.size()), path.m_str) << c.name;
    }
    // Neither magic: "Unable to load controls file"; a version byte above '0' at index 5 too.
    for (char const * magic : {"VRCTL003", "VRCTX001", "VRCTL101"}) {
        // Just the 8 magic bytes are replaced, without the terminator, so the rest of the file
        // stays valid and the magic alone causes the failure.
        TestBytes b = whole;
        std::memcpy(b.data(), magic, 8);
        writeBytes(path, b);
        Failure const f = failureOf([&] { read(path); });
        EXPECT_EQ(f.msg, String8("Unable to load controls file")) << magic;
        EXPECT_EQ(f.data, path);
    }
    Failure const missing = failureOf([&] { read(dir + "missing.ctl"); });
    EXPECT_NE(missing.all.m_str.find("missing.ctl"), std::string::npos) << missing.all;
}

TEST(CtlFile, badUtf16LabelRaises)
{
    String8 const dir = faceScratchDir();
    Sam3Controls ctl = makeTestControls(false);
    // The surrogate is the last unit, so no partner can follow it. The save stands outside
    // failureOf: the writer has to store the bad label as it is, and the reader has to reject it.
    ctl.linear[0][0].labelWide = u"ab";
    ctl.linear[0][0].labelWide[1] = char16_t(0xd800); // an unpaired surrogate
    saveCtl(ctl, dir + "w.ctl", true);
    Failure const f = failureOf([&] { Sam3Controls c(dir + "w.ctl"); });
    EXPECT_EQ(f.msg, String8("Controls file has a label that is not valid UTF-16"));
}

TEST(CtlFile, degenerateStatisticsRaiseClearErrors)
{
    String8 const dir = faceScratchDir();
    struct Case
    {
        char const * name;
        std::function<void(VanControls &)> damage;
        char const * msg;
    };
    // Fifty values of 0.0001 have the norm 0.0001 x sqrt(50), about 0.0007, which is below the
    // limit of 0.001 without being zero. A gender direction equal to the age direction gives a
    // Gram matrix with determinant 0, which has no inverse.
    Case const cases[] = {
        {"age", [](VanControls & v) { v.ageGender[3][0][1].vec = MatV<float>(1, 50, 0.0001f); },
         "Controls file has a degenerate age direction (norm 0.001 or less)"},
        {"ageZero", [](VanControls & v) { v.ageGender[0][0][0].vec = MatV<float>(1, 50, 0.0f); },
         "Controls file has a degenerate age direction (norm 0.001 or less)"},
        {"parallel", [](VanControls & v) { v.ageGender[2][1][0].vec = v.ageGender[2][0][0].vec; },
         "Controls file has a gender direction parallel to the age direction"},
    };
    for (Case const & c : cases) {
        // The vectors are changed after the test controls are built, and the writer stores them
        // unchecked, so the error must come from deriving the data again at load.
        Sam3Controls ctl = makeTestControls(false);
        c.damage(ctl.van);
        saveCtl(ctl, dir + c.name + ".ctl", false);
        Failure const f = failureOf([&] { Sam3Controls back(dir + c.name + ".ctl"); });
        EXPECT_EQ(f.msg, String8(c.msg)) << c.name;
        EXPECT_FALSE(f.userError);
        // rfind with position 0 can match only at the start, so this asks whether the data begins
        // with the path. The race group must follow somewhere, to tell which statistics are bad.
        EXPECT_EQ(f.data.m_str.rfind((dir + c.name + ".ctl").m_str, 0), 0u) << f.data;
        EXPECT_NE(f.data.m_str.find("race group"), std::string::npos) << f.data;
    }
}

TEST(CtlFile, raceGroupNames)
{
    // The order counts as much as the names, because race groups are passed around as indexes from
    // 0 to 4.
    EXPECT_EQ(raceGroupNames(), std::vector<String8>({"Any", "African", "East Asian", "South Asian", "European"}));
}
