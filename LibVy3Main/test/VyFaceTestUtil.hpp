// Test helpers of the face model: scratch folders, captured log, failure texts, corrupt
// variants of a file, and small synthetic models and controls built in memory.
#ifndef VY_FACE_TEST_UTIL_HPP
#define VY_FACE_TEST_UTIL_HPP

#include "core/VyOut.hpp"
#include "face/VanControls.hpp"
#include "face/Vy3Egm.hpp"
#include "face/Vy3Egt.hpp"
#include "face/Vy3Vim.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <system_error>

namespace Vy {

using TestBytes = std::vector<uint8_t>;

// VY_BUILD_DIR/test-scratch/LibVy3Main/<suite>.<test>/, emptied first.
inline String8 faceScratchDir()
{
    ::testing::TestInfo const * info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Needs a running test: outside one, current_test_info() returns null. Parameterised tests
    // have slashes in their names, which simply become deeper folders. A second call within the
    // same test wipes what the first call's folder held.
    String8 const dir =
        String8{VY_BUILD_DIR} + "/test-scratch/LibVy3Main/" + info->test_suite_name() + "." + info->name() + "/";
    std::error_code ec;
    // An error while emptying goes into ec and is ignored, whereas the create_directories overload
    // below throws if the folder can't be made.
    std::filesystem::remove_all(toFsPath(dir), ec);
    std::filesystem::create_directories(toFsPath(dir));
    return dir;
}

// Captures everything written to the log broadcast while it lives.
class LogCapture
{
public:
    // m_text must be declared before m_previous, because its address is handed out while
    // m_previous is being initialised. The entries that come back are kept for the destructor, so
    // nested captures have to end in reverse order.
    LogCapture() : m_previous(outStreams.swapEntries({{&m_text, 0}})) {}
    ~LogCapture() { outStreams.swapEntries(m_previous); }
    std::string text() const { return m_text.str(); }
    size_t count(std::string const & what) const
    {
        std::string const s = text();
        size_t n = 0;
        // Advancing by one character counts overlapping matches: "aa" is found twice in "aaa".
        for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + 1))
            ++n;
        return n;
    }

private:
    std::ostringstream m_text;
    std::vector<OutStreamEntry> m_previous;
};

// Outcome of one call run by failureOf. If nothing was thrown, both flags stay false and the texts
// stay empty.
struct Failure
{
    bool raised = false;
    bool userError = false;
    String8 msg;  // innermost context
    String8 data; // innermost context
    String8 all;  // englishMessage
};

// Turns a VyException into data that a test can inspect. Other exception types pass through to the
// caller and so fail the test.
inline Failure failureOf(std::function<void()> const & call)
{
    Failure ret;
    try {
        call();
    }
    catch (VyExceptionUserError const & exc) {
        // The user error handler comes first so that userError can tell the two kinds apart. The
        // at(0) needs at least one context and throws std::out_of_range otherwise.
        ret = {true, true, exc.contexts.at(0).msg, exc.contexts.at(0).data, exc.englishMessage()};
    }
    catch (VyException const & exc) {
        ret = {true, false, exc.contexts.at(0).msg, exc.contexts.at(0).data, exc.englishMessage()};
    }
    return ret;
}

// Returns the path so that a call can be nested in the reader's argument.
inline String8 writeBytes(String8 const & path, TestBytes const & bytes)
{
    saveRaw(bytes, path, false);
    return path;
}

// Overwrites four bytes in the machine's byte order without growing the vector, so offset + 4 must
// not exceed its size. The memcpy allows unaligned offsets.
inline void putU32(TestBytes & bytes, size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

inline void putF32(TestBytes & bytes, size_t offset, float value) { std::memcpy(bytes.data() + offset, &value, 4); }

// Every prefix of the bytes shorter than 'upTo' (all of them when 0): each must make the
// reader fail with a VyException, never crash.
inline void expectEveryTruncationFails(TestBytes const & whole, String8 const & path,
                                       std::function<void(String8 const &)> const & read, size_t step = 1)
{
    // The complete file is never tried. With 10 bytes and a step of 3 the lengths are 0, 3, 6 and
    // 9. A step of zero would never end.
    for (size_t n = 0; n < whole.size(); n += step) {
        writeBytes(path, TestBytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
        Failure const f = failureOf([&] { read(path); });
        EXPECT_TRUE(f.raised) << "prefix of " << n << " of " << whole.size() << " bytes was accepted";
        // An accepted prefix leaves f.all empty, so checking it for the path would only report the
        // same failure twice.
        if (f.raised) {
            EXPECT_NE(f.all.m_str.find(path.m_str), std::string::npos) << "failure does not name the file: " << f.all;
        }
    }
}

// A header field overwritten with hostile counts: must fail without allocating by them.
inline void expectHostileCountFails(TestBytes whole, size_t offset, uint32_t value, String8 const & path,
                                    std::function<void(String8 const &)> const & read)
{
    // The bytes were passed by value, so the caller's copy stays intact for the next field.
    putU32(whole, offset, value);
    writeBytes(path, whole);
    Failure const f = failureOf([&] { read(path); });
    EXPECT_TRUE(f.raised) << "count " << value << " at offset " << offset << " was accepted";
    EXPECT_NE(f.all.m_str.find(path.m_str), std::string::npos) << "failure does not name the file: " << f.all;
}

// Draws from a normal distribution around zero and advances the caller's generator, so the order
// of calls decides the values.
inline std::vector<float> randomList(std::mt19937 & rng, size_t n, float dev)
{
    std::normal_distribution<float> dist(0.0f, dev);
    std::vector<float> ret(n);
    for (float & v : ret)
        v = dist(rng);
    return ret;
}

inline MatV<float> identityMat(uint32_t n)
{
    MatV<float> ret(n, n);
    for (uint32_t i = 0; i < n; ++i)
        ret.rc(i, i) = 1.0f;
    return ret;
}

// Scales to length 1: {3, 4} has a square sum of 25 and becomes {0.6, 0.8}. At least one element
// must be non-zero, or the division yields no finite factor.
inline MatV<float> unitRow(std::vector<float> v)
{
    double ss = 0.0;
    for (float x : v)
        ss += double(x) * x;
    float const inv = float(1.0 / std::sqrt(ss));
    for (float & x : v)
        x *= inv;
    // The size is read before the move, since the order in which the arguments below are evaluated
    // is unspecified.
    uint32_t const n = uint32_t(v.size());
    return MatV<float>(1, n, std::move(v));
}

// Valid controls of the standard sizes: random age, gender and race directions, identity
// sample and caricature matrices, labels with non-ASCII text; with or without gender
// distributions. Derived and loaded.
inline Sam3Controls makeTestControls(bool withGenderDists = true, uint32_t seed = 7)
{
    // One generator feeds every draw below, so adding or reordering draws changes all later values
    // for the same seed.
    std::mt19937 rng(seed);
    Sam3Controls ctl;
    ctl.dims = sam3StdDims;
    char const * const labels[4][3] = {
        {"Nose width", "Jaw width", "Größe"}, {"Nose tilt", "", ""}, {"Redness", "Tan", ""}, {"Nothing", "", ""}};
    // Number of labels used from each row above; the empty strings beyond it are only padding.
    size_t const counts[4] = {3, 1, 2, 1};
    for (size_t p = 0; p < 4; ++p)
        for (size_t i = 0; i < counts[p]; ++i) {
            LinearControl c;
            // A part with zero dimensions gets an empty 1x0 row, as there is nothing to normalise.
            c.coeffs = ctl.dims[p] > 0 ? unitRow(randomList(rng, ctl.dims[p], 1.0f)) : MatV<float>(1, 0);
            c.label = labels[p][i];
            ctl.linear[p].push_back(c);
        }
    // Both parts together give 100, the size of the sample matrices below.
    uint32_t const partDims[2] = {50, 50};
    VanControls & van = ctl.van;
    for (size_t r = 0; r < numRaceGroups; ++r)
        for (size_t kind = 0; kind < 2; ++kind)
            for (size_t p = 0; p < 2; ++p) {
                van.ageGender[r][kind][p].vec =
                    MatV<float>(1, partDims[p], randomList(rng, partDims[p], kind == 0 ? 0.5f : 0.05f));
                van.ageGender[r][kind][p].offset = kind == 0 ? 35.0f : 0.1f;
            }
    for (size_t from = 0; from < numRaceGroups; ++from)
        for (size_t to = 0; to < numRaceGroups; ++to)
            if (from != to) {
                // Only pairs of different groups are filled; the diagonal keeps its default state.
                RaceMorph & m = van.raceMorphs[from][to];
                m.vec[0] = MatV<float>(1, 50, randomList(rng, 50, 0.1f));
                m.vec[1] = MatV<float>(1, 50, randomList(rng, 50, 0.2f));
                m.bias = -0.5f;
            }
    for (size_t r = 0; r < numRaceGroups; ++r) {
        RaceDist & d = van.raceDists[r];
        // Means are 50x1 columns, unlike the directions above, which are 1x50 rows.
        d.mean[0] = MatV<float>(50, 1, randomList(rng, 50, 0.3f));
        d.mean[1] = MatV<float>(50, 1, randomList(rng, 50, 0.3f));
        d.sampleMatrix = identityMat(100);
        d.caricatureMatrix[0] = identityMat(50);
        d.caricatureMatrix[1] = identityMat(50);
    }
    // Drawn last, so the same seed gives the same random values above with or without these
    // distributions.
    if (withGenderDists)
        for (size_t g = 0; g < 2; ++g) {
            GenderDist & d = van.genderDists[g];
            d.mean[0] = MatV<float>(50, 1, randomList(rng, 50, 0.3f));
            d.mean[1] = MatV<float>(50, 1, randomList(rng, 50, 0.3f));
            d.sampleMatrix = identityMat(100);
        }
    // Must follow all the assignments above, since it works from the filled-in controls. van
    // refers into ctl, so the returned object carries the result.
    deriveVanControls(van, "test controls");
    return ctl;
}

}

#endif
