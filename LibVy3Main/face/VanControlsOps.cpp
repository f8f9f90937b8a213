// The value and set operations of the face controls, random, average and mutated faces.
#include "face/VanControls.hpp"

#include "math/VyRandom.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The coordinate list of a demographic part: 0 shape symmetric, 1 colour symmetric.
size_t symmList(uint32_t part) { return part == 0 ? 0 : 2; }

// Dot product accumulated in double; the lengths must match (internal error).
double dotList(std::vector<float> const & a, std::vector<float> const & b)
{
    VY_ASSERT_M(a.size() == b.size(), "control and coordinate sizes differ");
    double acc = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        acc += double(a[i]) * double(b[i]);
    return acc;
}

double normList(std::vector<float> const & a) { return std::sqrt(dotList(a, a)); }

bool allFinite(std::vector<float> const & list)
{
    // An empty list counts as finite, so it can be stored.
    return std::all_of(list.begin(), list.end(), [](float v) { return std::isfinite(v); });
}

// Stores the list only when every value is finite, so no set can put inf or NaN into a face.
void assignIfFinite(std::vector<float> & dst, std::vector<float> && src)
{
    if (allFinite(src))
        dst = std::move(src);
}

// list + s x vec, in float.
std::vector<float> addScaledList(std::vector<float> list, float s, std::vector<float> const & vec)
{
    // The list is taken by value: a caller can move a temporary in, or pass a coordinate list and
    // keep the original until the result has been checked.
    VY_ASSERT_M(list.size() == vec.size(), "control and coordinate sizes differ");
    for (size_t i = 0; i < list.size(); ++i)
        list[i] += s * vec[i];
    return list;
}

std::vector<float> subList(std::vector<float> const & a, std::vector<float> const & b)
{
    VY_ASSERT_M(a.size() == b.size(), "control and coordinate sizes differ");
    std::vector<float> ret(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        ret[i] = a[i] - b[i];
    return ret;
}

}
}

float VanControls::value(uint32_t race, uint32_t kind, uint32_t part, Sam3Coord const & coord) const
{
    VY_ASSERT(race < numRaceGroups);
    VY_ASSERT(kind <= 1);
    VY_ASSERT(part <= 1);
    // Without this return the empty vectors of controls that are not loaded would fail the size
    // check in dotList when the face has values.
    if (!loaded)
        return 0.0f;
    AgeGenderControl const & c = ageGender[race][kind][part];
    return float(VY_LOCAL::dotList(c.vec.data, coord.crd[VY_LOCAL::symmList(part)])) + c.offset;
}

// Moves the list within the plane of the age and gender vectors so that both measures change by
// the wanted amounts at once. The two vectors are not orthogonal, so a step along one also alters
// the other measure; the inverse Gram matrix gives the pair of steps that allows for this.
void VanControls::setAgeGender(uint32_t race, uint32_t part, AgeGenderTarget target, Sam3Coord & coord) const
{
    VY_ASSERT(race < numRaceGroups);
    VY_ASSERT(part <= 1);
    if (!loaded)
        return;
    // Both targets are clamped, including one that a caller passes only to hold a measure where it
    // is: a present gender of 5 comes back as 4 when just the age is being set.
    float const da = std::clamp(target.age, 15.0f, 65.0f) - value(race, 0, part, coord);
    float const dg = std::clamp(target.gender, -4.0f, 4.0f) - value(race, 1, part, coord);
    auto const & gi = ageGenderGramInv[race][part];
    // With a = (2, 0), g = (3, 4), da = 2 and dg = 0, c0 is 0.78125 and c1 is -0.1875. The list
    // moves by (1, -0.75), which adds 2 to the age and 3 - 3 = 0 to the gender.
    float const c0 = da * gi[0][0] + dg * gi[0][1];
    float const c1 = da * gi[1][0] + dg * gi[1][1];
    std::vector<float> & x = coord.crd[VY_LOCAL::symmList(part)];
    std::vector<float> next = VY_LOCAL::addScaledList(x, c0, ageGender[race][0][part].vec.data);
    next = VY_LOCAL::addScaledList(std::move(next), c1, ageGender[race][1][part].vec.data);
    VY_LOCAL::assignIfFinite(x, std::move(next));
}

namespace {
namespace VY_LOCAL {

// The residual of a part with the group mean and the age and gender directions removed.
std::vector<float> caricatureResidual(VanControls const & van, uint32_t race, uint32_t part, Sam3Coord const & coord)
{
    std::vector<float> r = subList(coord.crd[symmList(part)], van.raceDists[race].mean[part].data);
    // The two units are orthogonal and of length 1, so each can be removed in turn without
    // bringing the other back. A difference of (5, 2, 1) with units along the first two axes
    // leaves (0, 0, 1).
    for (size_t slot = 0; slot < 2; ++slot) {
        std::vector<float> const & u = van.ageGenderUnits[race][part][slot].data;
        r = addScaledList(std::move(r), -float(dotList(u, r)), u);
    }
    return r;
}

// A residual below this fraction of the face's distance from the group mean is what float
// rounding leaves when a face lying in the age-gender plane has those directions removed:
// it is no caricature at all, and scaling it would blow the rounding up into the face.
constexpr double caricatureRelTol = 1e-4;

// The caricature measure of a residual; 0 when the residual is negligible (see above).
float caricatureMeasure(VanControls const & van, uint32_t race, uint32_t part, Sam3Coord const & coord,
                        std::vector<float> const & r)
{
    double const offMean = normList(subList(coord.crd[symmList(part)], van.raceDists[race].mean[part].data));
    // The strict, negated comparison also gives 0 for a face exactly at the mean, where both sides
    // are 0, and for NaN. At a distance of 10 from the mean, a residual of 0.001 or less counts as
    // nothing.
    if (!(normList(r) > caricatureRelTol * offMean))
        return 0.0f;
    std::vector<float> const s = van.raceDists[race].caricatureMatrix[part] * r;
    // The two removed directions account for the 2; too few values leave no measure.
    if (s.size() <= 2)
        return 0.0f;
    // For 50 values the divisor is the square root of 48, about 6.93.
    return float(normList(s) / std::sqrt(double(s.size() - 2)));
}

}
}

float VanControls::distinctiveness(uint32_t race, uint32_t part, uint32_t kind, Sam3Coord const & coord) const
{
    VY_ASSERT(race < numRaceGroups);
    VY_ASSERT(part <= 1);
    VY_ASSERT(kind <= 1);
    if (!loaded)
        return 0.0f;
    // Asymmetry needs neither the race group nor its statistics: it is the root mean square of the
    // asymmetric list, so 30 values of 0.5 measure 0.5.
    if (kind == 1) {
        std::vector<float> const & y = coord.crd[part == 0 ? 1 : 3];
        if (y.empty())
            return 0.0f; // no asymmetric values: nothing is asymmetric
        return float(VY_LOCAL::normList(y) / std::sqrt(double(y.size())));
    }
    return VY_LOCAL::caricatureMeasure(*this, race, part, coord,
                                       VY_LOCAL::caricatureResidual(*this, race, part, coord));
}

void VanControls::setDistinctiveness(uint32_t race, uint32_t part, uint32_t kind, float target, Sam3Coord & coord) const
{
    VY_ASSERT(race < numRaceGroups);
    VY_ASSERT(part <= 1);
    VY_ASSERT(kind <= 1);
    if (!loaded || !std::isfinite(target))
        return;
    // The floor keeps a set from flattening the face to a measure of 0, which no later set could
    // scale up again. A target of 0 or below is therefore treated as 0.01.
    float const t = std::max(target, 0.01f);
    if (kind == 1) {
        float const current = distinctiveness(race, part, kind, coord);
        if (!(current > 0.0f))
            return; // a measure of 0 cannot be scaled
        std::vector<float> y = coord.crd[part == 0 ? 1 : 3];
        // The measure grows in proportion to the values, so one factor reaches the target: from
        // 0.5 to 1 every value is doubled.
        float const f = t / current;
        for (float & v : y)
            v *= f;
        VY_LOCAL::assignIfFinite(coord.crd[part == 0 ? 1 : 3], std::move(y));
        return;
    }
    // Measured and scaled from the same residual, so that only the residual changes: the
    // mean and the age and gender components stay exactly as they were.
    std::vector<float> const r = VY_LOCAL::caricatureResidual(*this, race, part, coord);
    float const current = VY_LOCAL::caricatureMeasure(*this, race, part, coord, r);
    if (!(current > 0.0f))
        return; // a measure of 0 cannot be scaled
    // The residual is already in the face once, so only the surplus is added. Going from 2 to 3
    // gives g = 0.5, and the residual ends at 1.5 times its size.
    float const g = t / current - 1.0f;
    // A reference into the face, which is why the new values are gathered in a separate list and
    // stored only after the loop.
    std::vector<float> const & x = coord.crd[VY_LOCAL::symmList(part)];
    std::vector<float> next(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        next[i] = x[i] + r[i] * g;
    VY_LOCAL::assignIfFinite(coord.crd[VY_LOCAL::symmList(part)], std::move(next));
}

float VanControls::raceMorph(uint32_t from, uint32_t to, Sam3Coord const & coord, uint32_t part) const
{
    VY_ASSERT(from < numRaceGroups);
    VY_ASSERT(to < numRaceGroups);
    VY_ASSERT(from != to);
    VY_ASSERT(part <= 2);
    if (!loaded)
        return 0.0f;
    RaceMorph const & m = raceMorphs[from][to];
    // For both parts together the measure is the plain sum of the two dot products and the bias.
    if (part == 2)
        return m.bias + float(VY_LOCAL::dotList(m.vec[0].data, coord.crd[0])) +
               float(VY_LOCAL::dotList(m.vec[1].data, coord.crd[2]));
    double const n0 = VY_LOCAL::normList(m.vec[0].data), n1 = VY_LOCAL::normList(m.vec[1].data);
    double const np = part == 0 ? n0 : n1;
    if (!(np > 0.0))
        return 0.0f; // no direction in this part: no measure
    // A single part is scaled up by the share of the two norms it lacks: with norms 3 and 1, the
    // shape product is multiplied by 4/3 before the bias is added.
    float const k = float((n0 + n1) / np);
    return k * float(VY_LOCAL::dotList(m.vec[part].data, coord.crd[VY_LOCAL::symmList(part)])) + m.bias;
}

void VanControls::setRaceMorph(uint32_t from, uint32_t to, float target, Sam3Coord & coord, uint32_t part) const
{
    VY_ASSERT(from < numRaceGroups);
    VY_ASSERT(to < numRaceGroups);
    VY_ASSERT(from != to);
    VY_ASSERT(part <= 2);
    if (!loaded || !std::isfinite(target))
        return;
    RaceMorph const & m = raceMorphs[from][to];
    // Moving both lists by step changes the joint measure by step times the summed squared norms.
    // With norms 3 and 4, invSqNorm is 0.04, so a difference of 5 gives a step of 0.2, and 0.2 x
    // 25 is 5 again. Where both vectors are zero the step is 0.
    float const step = (target - raceMorph(from, to, coord, part)) * m.invSqNorm;
    if (part == 2) {
        std::vector<float> x0 = VY_LOCAL::addScaledList(coord.crd[0], step, m.vec[0].data);
        std::vector<float> x2 = VY_LOCAL::addScaledList(coord.crd[2], step, m.vec[1].data);
        // Both lists are tested before either is stored, so shape and colour change together or
        // not at all.
        if (VY_LOCAL::allFinite(x0) && VY_LOCAL::allFinite(x2)) {
            coord.crd[0] = std::move(x0);
            coord.crd[2] = std::move(x2);
        }
        return;
    }
    VY_LOCAL::assignIfFinite(coord.crd[VY_LOCAL::symmList(part)],
                             VY_LOCAL::addScaledList(coord.crd[VY_LOCAL::symmList(part)], step, m.vec[part].data));
}

namespace {
namespace VY_LOCAL {

// Draws one face from a distribution: s and c scale the deviations of shape and colour from the
// mean, so 0 gives the mean itself, while a is the standard deviation of the asymmetric values.
Sam3Coord sampleDist(MatV<float> const & sampleMatrix, std::array<MatV<float>, 2> const & mean, float s, float a,
                     float c)
{
    Sam3Coord ret;
    auto draw = [](size_t n, double dev) {
        std::vector<double> const d = randNormals(n, 0.0, dev);
        return std::vector<float>(d.begin(), d.end());
    };
    ret.crd[0] = draw(50, 1.0);
    // Asymmetry is drawn around 0 and independently of the rest; the sample matrix does not touch
    // it.
    ret.crd[1] = draw(30, a);
    ret.crd[2] = draw(50, 1.0);
    // Shape values come first and colour values second, matching the mean halves and the split of
    // q below. One product over all 100 values lets shape and colour vary together.
    std::vector<float> z = ret.crd[0];
    z.insert(z.end(), ret.crd[2].begin(), ret.crd[2].end());
    std::vector<float> const q = sampleMatrix * z;
    VY_ASSERT(q.size() == 100 && mean[0].data.size() == 50 && mean[1].data.size() == 50);
    for (size_t i = 0; i < 50; ++i) {
        ret.crd[0][i] = mean[0].data[i] + s * q[i];
        ret.crd[2][i] = mean[1].data[i] + c * q[50 + i];
    }
    return ret;
}

}
}

float genderPushCurve(float h)
{
    float const e = std::abs(h);
    // Both branches give 1 at 0.5, so the curve has no jump there. The second one then sinks to
    // 0.875 at 0.75 and climbs back to 1, from where values pass unchanged.
    if (e < 0.5f)
        return h + 2.0f * h * e;
    if (e < 1.0f)
        return h > 0.0f ? h + 2.0f * (1.0f - h) * (1.0f - h) : h - 2.0f * (1.0f + h) * (1.0f + h);
    return h;
}

Sam3Coord VanControls::sampleRace(uint32_t race, float shapeSymm, float shapeAsym, float colorSymm) const
{
    VY_ASSERT(race < numRaceGroups);
    RaceDist const & d = raceDists[race];
    return VY_LOCAL::sampleDist(d.sampleMatrix, d.mean, shapeSymm, shapeAsym, colorSymm);
}

Sam3Coord VanControls::sampleGender(uint32_t genderType, float shapeSymm, float shapeAsym, float colorSymm) const
{
    // Type 2 must be settled before the call. The gender distributions are optional, so 'loaded'
    // does not promise them; randomFace tests for them first.
    VY_ASSERT(genderType <= 1);
    VY_ASSERT(loaded);
    GenderDist const & d = genderDists[genderType];
    return VY_LOCAL::sampleDist(d.sampleMatrix, d.mean, shapeSymm, shapeAsym, colorSymm);
}

Sam3Coord VanControls::randomFace(uint32_t race, uint32_t genderType, float shapeSymm, float shapeAsym,
                                  float colorSymm) const
{
    VY_ASSERT(race < numRaceGroups);
    VY_ASSERT(loaded);
    // Race group 0 uses the gender distributions when the file has them, and that face is returned
    // without the gender push below. Otherwise the face comes from the race distribution and its
    // gender is adjusted afterwards.
    if (race == 0 && !genderDists[0].mean[0].empty()) {
        uint32_t g = genderType;
        if (g == 2)
            g = randBool() ? 0 : 1;
        return sampleGender(g, shapeSymm, shapeAsym, colorSymm);
    }
    Sam3Coord ret = sampleRace(race, shapeSymm, shapeAsym, colorSymm);
    float const gs = value(race, 1, 0, ret), gc = value(race, 1, 1, ret);
    // Measures of 0.5 in shape and 0.25 in colour give h = 0.75 x 0.4 + 0.3 = 0.6, which the curve
    // raises to 0.92. For a male face the sign is turned first and the result is -0.92; type 2
    // keeps whatever sign came out.
    float h = (gs + gc) * 0.4f + 0.3f;
    if (genderType == 0 && h > 0.0f)
        h = -h;
    else if (genderType == 1 && h < 0.0f)
        h = -h;
    h = genderPushCurve(h);
    // Half the gap between shape and colour, added to one and taken from the other, so the push
    // keeps their difference unless a target is clamped. In the example mh is 0.125 and the
    // targets are 1.045 and 0.795.
    float const mh = (gs - gc) * 0.5f;
    setAgeGender(race, 0, {value(race, 0, 0, ret), h + mh}, ret);
    setAgeGender(race, 1, {value(race, 0, 1, ret), h - mh}, ret);
    return ret;
}

std::vector<float> mutatePart(float v, std::vector<float> const & y)
{
    std::vector<double> const n = randNormals(y.size(), 0.0, v);
    // Adding noise of deviation v to values of variance 1 gives a variance of 1 + v^2; the factor
    // brings it back to 1, so mutated faces do not spread out further. For v = 1 it is about
    // 0.707.
    float const f = 1.0f / std::sqrt(v * v + 1.0f);
    std::vector<float> ret(y.size());
    for (size_t i = 0; i < y.size(); ++i)
        ret[i] = (y[i] + float(n[i])) * f;
    return ret;
}

Sam3Coord mutateFace(Sam3Coord const & coord, float v)
{
    Sam3Coord ret;
    for (size_t k = 0; k < 4; ++k)
        if (!coord.crd[k].empty())
            ret.crd[k] = mutatePart(v, coord.crd[k]);
    return ret;
}

// ---- Sam3Controls: race group 0 ----

float Sam3Controls::agePart(Sam3Coord const & coord, uint32_t part) const
{
    VY_ASSERT(part <= 2);
    if (part == 2)
        return age(coord);
    return van.value(0, 0, part, coord);
}

float Sam3Controls::age(Sam3Coord const & coord) const
{
    return (van.value(0, 0, 0, coord) + van.value(0, 0, 1, coord)) * 0.5f;
}

float Sam3Controls::genderPart(Sam3Coord const & coord, uint32_t part) const
{
    VY_ASSERT(part <= 2);
    if (part == 2)
        return gender(coord);
    return van.value(0, 1, part, coord);
}

float Sam3Controls::gender(Sam3Coord const & coord) const
{
    return (van.value(0, 1, 0, coord) + van.value(0, 1, 1, coord)) * 0.5f;
}

void Sam3Controls::setAgePart(Sam3Coord & coord, uint32_t part, float x) const
{
    VY_ASSERT(part <= 2);
    if (part == 2) {
        setAge(coord, x);
        return;
    }
    // The part's present gender goes in as the second target, so changing the age leaves it in
    // place within the clamp.
    van.setAgeGender(0, part, {x, genderPart(coord, part)}, coord);
}

void Sam3Controls::setAge(Sam3Coord & coord, float x) const
{
    float const a0 = van.value(0, 0, 0, coord), a1 = van.value(0, 0, 1, coord);
    // Both parts shift by the same amount, which keeps their gap. Ages 30 and 40 set to 45 give d
    // = 10 and become 40 and 50. The clamp in setAgeGender can narrow the gap near the limits.
    float const d = x - (a0 + a1) * 0.5f;
    setAgePart(coord, 0, a0 + d);
    setAgePart(coord, 1, a1 + d);
}

void Sam3Controls::setGenderPart(Sam3Coord & coord, uint32_t part, float x) const
{
    VY_ASSERT(part <= 2);
    if (part == 2) {
        setGender(coord, x);
        return;
    }
    van.setAgeGender(0, part, {agePart(coord, part), x}, coord);
}

void Sam3Controls::setGender(Sam3Coord & coord, float x) const
{
    float const g0 = van.value(0, 1, 0, coord), g1 = van.value(0, 1, 1, coord);
    // The same shift as in setAge: genders -1 and 0 set to 1 give d = 1.5 and become 0.5 and 1.5,
    // whose mean is 1.
    float const d = x - (g0 + g1) * 0.5f;
    setGenderPart(coord, 0, g0 + d);
    setGenderPart(coord, 1, g1 + d);
}

// Only the shape asymmetry is meant: part 0 with kind 1 reads list 1, and the race argument has no
// effect for that kind.
float Sam3Controls::asymmetry(Sam3Coord const & coord) const { return van.distinctiveness(0, 0, 1, coord); }

void Sam3Controls::setAsymmetry(Sam3Coord & coord, float x) const { van.setDistinctiveness(0, 0, 1, x, coord); }

float Sam3Controls::caricature(Sam3Coord const & coord, uint32_t race, VanTypeE part) const
{
    return van.distinctiveness(race, static_cast<uint32_t>(part), 0, coord);
}

void Sam3Controls::setCaricature(Sam3Coord & coord, uint32_t race, VanTypeE part, float x) const
{
    van.setDistinctiveness(race, static_cast<uint32_t>(part), 0, x, coord);
}

float Sam3Controls::linearValue(Sam3Coord const & coord, uint32_t group, uint32_t part, size_t index) const
{
    uint32_t const p = group * 2 + part;
    VY_ASSERT(p < 4 && index < linear[p].size());
    std::vector<float> const v = linear[p][index].coeffs * coord.crd[p];
    return v.at(0);
}

void Sam3Controls::setLinear(Sam3Coord & coord, uint32_t group, uint32_t part, size_t index, float x) const
{
    uint32_t const p = group * 2 + part;
    VY_ASSERT(p < 4 && index < linear[p].size());
    if (!std::isfinite(x))
        return;
    std::vector<float> const & coeffs = linear[p][index].coeffs.data;
    float const c = float(VY_LOCAL::dotList(coeffs, coord.crd[p]));
    // Along a coefficient vector of length 1 the value changes by exactly x - c: from 1 to 3,
    // twice the vector is added.
    VY_LOCAL::assignIfFinite(coord.crd[p], VY_LOCAL::addScaledList(coord.crd[p], x - c, coeffs));
}

void Sam3Controls::averageFace(Sam3Coord & coord, uint32_t race, uint32_t genderType) const
{
    VY_ASSERT(race < numRaceGroups);
    if (race > 0) {
        coord.crd[0] = van.raceDists[race].mean[0].data;
        coord.crd[2] = van.raceDists[race].mean[1].data;
    } else {
        // Group 0 does not use its own stored mean but the average of groups 1 to 4, hence the
        // factor 0.25.
        for (size_t p = 0; p < 2; ++p) {
            std::vector<float> sum(van.raceDists[1].mean[p].data.size(), 0.0f);
            for (size_t r = 1; r < numRaceGroups; ++r)
                sum = VY_LOCAL::addScaledList(std::move(sum), 1.0f, van.raceDists[r].mean[p].data);
            for (float & v : sum)
                v *= 0.25f;
            coord.crd[VY_LOCAL::symmList(uint32_t(p))] = std::move(sum);
        }
    }
    // Male becomes -1, female 1 and either 0; the cast to int is needed because 2 x 0 - 1 would
    // wrap in unsigned arithmetic. This has to follow the new means, since setGender measures the
    // lists it adjusts, and it does so with race group 0 whatever the race.
    setGender(coord, genderType <= 1 ? float(2 * int(genderType) - 1) : 0.0f);
    // Zeroed in place, so the list keeps its length and the face becomes symmetric in shape.
    std::fill(coord.crd[1].begin(), coord.crd[1].end(), 0.0f);
}

}
