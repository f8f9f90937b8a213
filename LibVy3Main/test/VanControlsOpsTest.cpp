// The control operations on a face coordinate.
#include "face/VanControls.hpp"

#include "VyFaceTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "core/VyGlobals.hpp"
#include "math/VyRandom.hpp"

#include <cmath>
#include <limits>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// A fixed face with values from -0.5 to 0.5. The pattern repeats every three coefficients, as 3 x
// 7 = 21: the first part runs -0.5, -0.15, 0.2, -0.5 and so on. The cast to int comes before the
// subtraction, which would wrap around in size_t. The fourth part keeps its default.
Sam3Coord someFace()
{
    Sam3Coord c;
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < c.crd[k].size(); ++i)
            c.crd[k][i] = 0.05f * float(int((i * 7 + k * 3) % 21) - 10);
    return c;
}

bool finite(Sam3Coord const & c) { return c.allFinite() && c.hasStdDims(); }

}
}

TEST(ControlOps, ageAndGenderSetsLandAndClamp)
{
    Sam3Controls const ctl = makeTestControls();
    Sam3Coord c = VY_LOCAL::someFace();
    ctl.setAge(c, 40.0f);
    EXPECT_NEAR(ctl.age(c), 40.0f, 1e-3f);
    float const g = ctl.gender(c);
    ctl.setGender(c, -1.0f);
    EXPECT_NEAR(ctl.gender(c), -1.0f, 1e-3f);
    EXPECT_NEAR(ctl.age(c), 40.0f, 1e-3f); // each part keeps its age
    (void)g;
    // Targets outside the range are clamped, not refused: ages to 15 to 65, so 80 gives 65 and 3
    // gives 15, and genders to -4 to 4, so -6 gives -4 and 9 gives 4.
    ctl.setAge(c, 80.0f);
    EXPECT_NEAR(ctl.agePart(c, 0), 65.0f, 1e-3f);
    EXPECT_NEAR(ctl.agePart(c, 1), 65.0f, 1e-3f);
    ctl.setAge(c, 3.0f);
    EXPECT_NEAR(ctl.age(c), 15.0f, 1e-3f);
    ctl.setGender(c, -6.0f);
    EXPECT_NEAR(ctl.gender(c), -4.0f, 1e-3f);
    ctl.setGender(c, 9.0f);
    EXPECT_NEAR(ctl.gender(c), 4.0f, 1e-3f);
    // Part setters change only their own part.
    Sam3Coord d = VY_LOCAL::someFace();
    // Kept for an exact comparison: setting the age of part 0 must not touch these coefficients
    // even by rounding.
    std::vector<float> const colour = d.crd[2];
    ctl.setAgePart(d, 0, 30.0f);
    EXPECT_NEAR(ctl.agePart(d, 0), 30.0f, 1e-3f);
    EXPECT_EQ(d.crd[2], colour);
    ctl.setGenderPart(d, 2, 0.5f);
    EXPECT_NEAR(ctl.genderPart(d, 2), 0.5f, 1e-3f);
    // A value that is not a number changes nothing.
    Sam3Coord e = VY_LOCAL::someFace();
    // A target that is not finite would spread through the step along the direction into the
    // coefficients of the face, so it has to be stopped before that step.
    ctl.setAge(e, std::numeric_limits<float>::quiet_NaN());
    ctl.setLinear(e, 0, 0, 0, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(VY_LOCAL::finite(e));
}

TEST(ControlOps, caricatureAndAsymmetry)
{
    Sam3Controls const ctl = makeTestControls();
    Sam3Coord c = VY_LOCAL::someFace();
    float const age = ctl.age(c), gender = ctl.gender(c);
    ctl.setCaricature(c, 0, VanTypeE::shape, 2.5f);
    EXPECT_NEAR(ctl.caricature(c, 0, VanTypeE::shape), 2.5f, 1e-3f);
    EXPECT_NEAR(ctl.age(c), age, 1e-2f); // age and gender components kept
    EXPECT_NEAR(ctl.gender(c), gender, 1e-3f);
    // The target 0 is raised to 0.01, and so is the negative asymmetry below. A part scaled down
    // to exactly zero could not be scaled up again, whereas 0.01 still can.
    ctl.setCaricature(c, 3, VanTypeE::color, 0.0f);
    EXPECT_NEAR(ctl.caricature(c, 3, VanTypeE::color), 0.01f, 1e-4f);
    ctl.setAsymmetry(c, 0.7f);
    EXPECT_NEAR(ctl.asymmetry(c), 0.7f, 1e-5f);
    ctl.setAsymmetry(c, -3.0f);
    EXPECT_NEAR(ctl.asymmetry(c), 0.01f, 1e-6f);
    // No asymmetry cannot be scaled: it stays zero.
    Sam3Coord sym = VY_LOCAL::someFace();
    std::fill(sym.crd[1].begin(), sym.crd[1].end(), 0.0f);
    ctl.setAsymmetry(sym, 2.0f);
    EXPECT_EQ(sym.crd[1], std::vector<float>(30, 0.0f));
    // The colour-asymmetric list is empty: its measure is 0, not a quotient by zero.
    EXPECT_EQ(ctl.van.distinctiveness(0, 1, 1, c), 0.0f);
    // The setter has to handle the empty list too: with a measure of 0 there is no factor that
    // reaches 3, so the whole face must stay exactly as it was.
    Sam3Coord before = c;
    ctl.van.setDistinctiveness(0, 1, 1, 3.0f, c);
    EXPECT_EQ(c, before);
}

TEST(ControlOps, caricatureOfAFaceWithoutOneIsZeroAndStays)
{
    // A face in the plane of the age and gender directions (not axis-aligned here): what
    // removing them leaves is float rounding, which must not be measured nor scaled.
    Sam3Controls const ctl = makeTestControls();
    for (uint32_t race : {0u}) {
        Sam3Coord c = VY_LOCAL::someFace();
        auto const & units = ctl.van.ageGenderUnits[race][0];
        std::vector<float> const & mean = ctl.van.raceDists[race].mean[0].data;
        // One unit along each of the two perpendicular directions puts the face sqrt(2) away from
        // the group mean, yet all of that distance is age and gender, so no caricature is left.
        for (size_t i = 0; i < c.crd[0].size(); ++i)
            c.crd[0][i] = mean[i] + units[0].data[i] * 1.0f + units[1].data[i] * 1.0f;
        // The comparison is exact on purpose: the rounding left after removing age and gender must
        // be taken as none, not reported as a tiny number.
        EXPECT_EQ(ctl.caricature(c, race, VanTypeE::shape), 0.0f);
        Sam3Coord const before = c;
        float const age = ctl.agePart(c, 0), gender = ctl.genderPart(c, 0);
        // Scaling to 1 would divide by that rounding residue, and the huge factor would turn noise
        // into a visible change of the face.
        ctl.setCaricature(c, race, VanTypeE::shape, 1.0f);
        EXPECT_EQ(c, before);
        EXPECT_NEAR(ctl.agePart(c, 0), age, 1e-4f);
        EXPECT_NEAR(ctl.genderPart(c, 0), gender, 1e-4f);
        // A small real caricature is still measured and scaled, keeping age and gender.
        c.crd[0][3] += 0.05f;
        float const small = ctl.caricature(c, race, VanTypeE::shape);
        EXPECT_GT(small, 0.0f);
        // Measured again because the change to one coefficient may itself have moved age and
        // gender; the scaling has to keep the values from just before it.
        float const age2 = ctl.agePart(c, 0), gender2 = ctl.genderPart(c, 0);
        ctl.setCaricature(c, race, VanTypeE::shape, 1.0f);
        EXPECT_NEAR(ctl.caricature(c, race, VanTypeE::shape), 1.0f, 1e-3f);
        EXPECT_NEAR(ctl.agePart(c, 0), age2, 1e-3f);
        EXPECT_NEAR(ctl.genderPart(c, 0), gender2, 1e-3f);
    }
}

TEST(ControlOps, raceMorphs)
{
    Sam3Controls const ctl = makeTestControls();
    VanControls const & van = ctl.van;
    Sam3Coord c = VY_LOCAL::someFace();
    // Part 2 moves and measures both parts together, and there the target is reached. Parts 0 and
    // 1 stand for one of the two vectors each.
    van.setRaceMorph(0, 3, 0.8f, c, 2);
    EXPECT_NEAR(van.raceMorph(0, 3, c, 2), 0.8f, 1e-4f);
    // One part alone reaches the target only when both vectors have the same norm.
    van.setRaceMorph(2, 1, -0.3f, c, 0);
    // This requires a miss: the test vectors have different norms, so moving part 0 alone must end
    // more than 0.01 away from -0.3.
    EXPECT_GT(std::abs(van.raceMorph(2, 1, c, 0) + 0.3f), 1e-2f);
    Sam3Controls equal = ctl;
    RaceMorph & m = equal.van.raceMorphs[2][1];
    m.vec[1] = m.vec[0];
    // The inverse squared norms are derived from the vectors, so they must be computed again after
    // any change to a vector; otherwise measures and moves would use the norm of the old one.
    deriveVanControls(equal.van, "test");
    Sam3Coord d = VY_LOCAL::someFace();
    equal.van.setRaceMorph(2, 1, -0.3f, d, 0);
    EXPECT_NEAR(equal.van.raceMorph(2, 1, d, 0), -0.3f, 1e-4f);
    // Zero vectors: no measure and no move, never inf or NaN.
    Sam3Controls zero = ctl;
    zero.van.raceMorphs[4][2].vec[0] = MatV<float>(1, 50, 0.0f);
    zero.van.raceMorphs[4][2].vec[1] = MatV<float>(1, 50, 0.0f);
    deriveVanControls(zero.van, "test");
    Sam3Coord z = VY_LOCAL::someFace();
    Sam3Coord const z0 = z;
    // An all-zero vector has no finite inverse squared norm, so the measure has to be exactly 0 by
    // a separate rule, and the moves below must leave the face identical.
    EXPECT_EQ(zero.van.raceMorph(4, 2, z, 0), 0.0f);
    for (uint32_t part : {0u, 1u, 2u})
        zero.van.setRaceMorph(4, 2, 1.0f, z, part);
    EXPECT_EQ(z, z0);
    Sam3Controls half = ctl;
    // With one of the two vectors zero, its own part measures 0 while the other part must still
    // give a finite value.
    half.van.raceMorphs[1][0].vec[1] = MatV<float>(1, 50, 0.0f);
    deriveVanControls(half.van, "test");
    EXPECT_EQ(half.van.raceMorph(1, 0, z, 1), 0.0f);
    EXPECT_TRUE(std::isfinite(half.van.raceMorph(1, 0, z, 0)));
    // The arguments out of range are a morph from a group to itself, a group past the last index 4
    // and a part past 2. Each is an internal error, not a silent 0.
    EXPECT_EQ(failureOf([&] { van.raceMorph(2, 2, c, 0); }).msg, String8("Internal program error"));
    EXPECT_EQ(failureOf([&] { van.raceMorph(0, 5, c, 0); }).msg, String8("Internal program error"));
    EXPECT_EQ(failureOf([&] { van.raceMorph(0, 1, c, 3); }).msg, String8("Internal program error"));
}

TEST(ControlOps, linearControlsAndAverageFaces)
{
    Sam3Controls const ctl = makeTestControls();
    Sam3Coord c = VY_LOCAL::someFace();
    // The first two indexes choose one of the four lists and the third the control within it. Each
    // value is read back before the next set, as the directions of different controls may overlap.
    ctl.setLinear(c, 1, 0, 1, 2.5f);
    EXPECT_NEAR(ctl.linearValue(c, 1, 0, 1), 2.5f, 1e-4f);
    ctl.setLinear(c, 0, 1, 0, -1.0f);
    EXPECT_NEAR(ctl.linearValue(c, 0, 1, 0), -1.0f, 1e-4f);
    EXPECT_EQ(ctl.controlCount(0, 0), 3u);
    EXPECT_EQ(ctl.controlLabel(0, 0, 0), String8("Nose width"));
    // Average faces: the group mean with the gender moved, no shape asymmetry.
    Sam3Coord a = VY_LOCAL::someFace();
    // The gender argument 1 puts the average at gender 1, and 2 puts it at 0. The face passed in
    // is overwritten, so the asymmetry of someFace must be gone afterwards.
    ctl.averageFace(a, 2, 1);
    EXPECT_NEAR(ctl.gender(a), 1.0f, 1e-3f);
    EXPECT_EQ(a.crd[1], std::vector<float>(30, 0.0f));
    Sam3Coord mean;
    mean.crd[0] = ctl.van.raceDists[2].mean[0].data;
    mean.crd[2] = ctl.van.raceDists[2].mean[1].data;
    // Moving the gender shifts both parts by the same amount, so their difference shows which mean
    // the face started from. Parts at 0.5 and 0.1 shifted by -0.3 become 0.2 and -0.2, still 0.4
    // apart.
    float const diff = ctl.genderPart(mean, 0) - ctl.genderPart(mean, 1);
    ctl.averageFace(a, 0, 2);
    EXPECT_NEAR(ctl.gender(a), 0.0f, 1e-3f);
    // For group 0 the expected start is the plain mean of groups 1 to 4, hence the factor 0.25,
    // and not the distribution stored for group 0. The sums rely on a new coordinate being all
    // zero.
    Sam3Coord any;
    for (size_t r = 1; r < 5; ++r)
        for (size_t i = 0; i < 50; ++i) {
            any.crd[0][i] += ctl.van.raceDists[r].mean[0].data[i];
            any.crd[2][i] += ctl.van.raceDists[r].mean[1].data[i];
        }
    for (float & v : any.crd[0])
        v *= 0.25f;
    for (float & v : any.crd[2])
        v *= 0.25f;
    EXPECT_NEAR(ctl.genderPart(a, 0) - ctl.genderPart(a, 1), ctl.genderPart(any, 0) - ctl.genderPart(any, 1), 1e-3f);
    ctl.averageFace(a, 2, 2);
    EXPECT_NEAR(ctl.genderPart(a, 0) - ctl.genderPart(a, 1), diff, 1e-3f);
}

TEST(ControlOps, randomFacesAndGenderPush)
{
    // The curve does not rise throughout: 0.5 gives 1.0 but 0.75 only 0.875. At the tested points
    // a negative input gives the negated result, and 1 and 3 come back unchanged.
    EXPECT_FLOAT_EQ(genderPushCurve(0.25f), 0.375f);
    EXPECT_FLOAT_EQ(genderPushCurve(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(genderPushCurve(0.75f), 0.875f);
    EXPECT_FLOAT_EQ(genderPushCurve(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(genderPushCurve(-0.5f), -1.0f);
    EXPECT_FLOAT_EQ(genderPushCurve(-0.75f), -0.875f);
    EXPECT_FLOAT_EQ(genderPushCurve(3.0f), 3.0f);

    Sam3Controls const withGender = makeTestControls(true), without = makeTestControls(false);
    // Race 0 with gender distributions and either gender: one random bit, then the normals
    // of sampleGender.
    globalRandomEngine().seed(99);
    Sam3Coord const r1 = withGender.van.randomFace(0, 2, 1.0f, 0.5f, 1.0f);
    globalRandomEngine().seed(99);
    // This replays the draws of randomFace from the same seed, so the order is fixed: first the
    // random bit, where true means gender 0, then the normals. One more or one fewer draw inside
    // randomFace would shift the sequence and break the exact equality.
    uint32_t const g = randBool() ? 0 : 1;
    Sam3Coord const r2 = withGender.van.sampleGender(g, 1.0f, 0.5f, 1.0f);
    EXPECT_EQ(r1, r2);
    // Without them: the race group's distribution and the gender push (each gender's sign).
    for (uint32_t gt : {0u, 1u}) {
        for (int i = 0; i < 20; ++i) {
            // Random draws could fall on either side, so the sign has to hold in each of the 20
            // faces per gender, strictly and never at 0. The ages must also end within 15 to 65,
            // with a little room for rounding.
            Sam3Coord const f = without.van.randomFace(0, gt, 1.0f, 0.5f, 1.0f);
            EXPECT_TRUE(VY_LOCAL::finite(f));
            float const gv = without.gender(f);
            if (gt == 0) {
                EXPECT_LT(gv, 0.0f);
            } else {
                EXPECT_GT(gv, 0.0f);
            }
            EXPECT_GE(without.agePart(f, 0), 15.0f - 1e-3f);
            EXPECT_LE(without.agePart(f, 0), 65.0f + 1e-3f);
        }
    }
    // Amount 0 of the shape-symmetric part: the group mean exactly.
    Sam3Coord const flat = without.van.sampleRace(3, 0.0f, 0.0f, 1.0f);
    // Compared exactly: with amount 0 the random share must vanish completely, leaving the stored
    // mean without rounding.
    EXPECT_EQ(flat.crd[0], without.van.raceDists[3].mean[0].data);
    EXPECT_EQ(flat.crd[1], std::vector<float>(30, 0.0f));
    Sam3Controls unloaded;
    EXPECT_EQ(failureOf([&] { unloaded.van.randomFace(0, 0, 1, 1, 1); }).msg, String8("Internal program error"));
    // Controls that were never loaded raise when asked for a random face, but measuring the age
    // gives 0 instead of failing.
    EXPECT_EQ(unloaded.age(Sam3Coord()), 0.0f);
}

TEST(ControlOps, mutatePartKeepsTheStandardNormal)
{
    // The seed makes the outcome repeatable. With 20000 values the mean scatters by about 1 /
    // sqrt(20000) = 0.007 and the variance by about 0.01, so the tolerance of 0.05 is wide enough
    // for another seed too.
    withSeededEngine(5, [] {
        std::vector<float> y(20000);
        for (float & v : y)
            v = float(randNormal());
        for (float v : {0.3f, 2.0f}) {
            std::vector<float> const m = mutatePart(v, y);
            ASSERT_EQ(m.size(), y.size());
            double mean = 0.0, var = 0.0, cov = 0.0;
            for (size_t i = 0; i < m.size(); ++i) {
                mean += m[i];
                var += double(m[i]) * m[i];
                cov += double(m[i]) * y[i];
            }
            mean /= double(m.size());
            // Adding noise of deviation v to a standard normal gives the variance 1 + v x v, and
            // the division by sqrt(v x v + 1) brings it back to 1. The covariance with the input
            // shows how much of it remains: about 0.96 for v = 0.3 and 0.45 for v = 2.
            var = var / double(m.size()) - mean * mean;
            EXPECT_NEAR(mean, 0.0, 0.05) << v;
            EXPECT_NEAR(var, 1.0, 0.05) << v;
            EXPECT_NEAR(cov / double(m.size()), 1.0 / std::sqrt(v * v + 1.0), 0.05) << v;
        }
    });
    // The exact formula for one draw.
    globalRandomEngine().seed(11);
    std::vector<float> const got = mutatePart(0.5f, {1.0f, -2.0f});
    globalRandomEngine().seed(11);
    // The noise is drawn with deviation 0.5 from the same seed, and the factor is 1 / sqrt(1.25),
    // about 0.894. For exact equality each normal must be turned into a float before the sum, in
    // the same order as in mutatePart.
    std::vector<double> const n = randNormals(2, 0.0, 0.5);
    float const f = 1.0f / std::sqrt(0.5f * 0.5f + 1.0f);
    EXPECT_EQ(got, std::vector<float>({(1.0f + float(n[0])) * f, (-2.0f + float(n[1])) * f}));
    Sam3Coord c = VY_LOCAL::someFace();
    c.crd[1].clear();
    // Parts are handled one by one: an empty part has nothing to mutate, so the result keeps what
    // a new coordinate holds there, 30 zeros for the asymmetry and an empty fourth part.
    Sam3Coord const m = mutateFace(c, 0.3f);
    EXPECT_EQ(m.crd[0].size(), 50u);
    EXPECT_EQ(m.crd[1], std::vector<float>(30, 0.0f)); // empty in the input: the default
    EXPECT_TRUE(m.crd[3].empty());
}
