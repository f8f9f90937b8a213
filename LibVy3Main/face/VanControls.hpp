// The face controls (Sam3Controls): named linear directions in the coordinate parts
// (the slider banks) and the demographic controls (VanControls: age and gender per race
// group, race morphs, the caricature and asymmetry measures, the distributions random
// faces are drawn from), read once from the controls file and read-only afterwards.
//
// Index conventions:
//  - coordinate part p = group x 2 + half: 0 shape symmetric, 1 shape asymmetric,
//    2 colour symmetric, 3 colour asymmetric;
//  - demographic part: 0 shape (coordinate list 0), 1 colour (list 2), 2 both;
//  - race groups 0 "Any", 1 "African", 2 "East Asian", 3 "South Asian", 4 "European";
//  - kind 0 age, 1 gender; gender values negative for male, positive for female;
//  - gender type 0 male, 1 female, 2 either.
//
// The controls file (CTL), little-endian, u32 counts and float32 numbers:
//   header (32 bytes): magic "VRCTL001" (8-bit labels) or "VRCTL002" (UTF-16 labels),
//     2 u32 not used (written 0), u32 dims[4] (must be 50, 30, 50, 0);
//   1. linear controls, parts 0..3: count, then per control dims[p] floats, u32 label
//      length, the label (that many bytes, or UTF-16 code units);
//   2. age and gender: per race group, kind (age, gender), part (shape, colour): the
//      vector (dims[0] or dims[2] floats) and its offset;
//   3. race morphs: per from-group, per other to-group: shape vector, colour vector, bias;
//   4. race distributions: per group mean shape, mean colour, sample matrix n x n
//      (n = dims[0] + dims[2]), shape and colour caricature matrices;
//   5. optional gender distributions (male, female): mean shape, mean colour, sample
//      matrix; present when any byte follows section 4.
// loadCtl and saveCtl are exact inverses over the stored fields. Every failure of the
// reader, degenerate statistics included, raises VyException naming the file.
#ifndef VAN_CONTROLS_HPP
#define VAN_CONTROLS_HPP

#include "core/VyString.hpp"
#include "face/Vy3Face.hpp"
#include "math/VyMatrixV.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Vy {

inline constexpr size_t numRaceGroups = 5;

// "Any", "African", "East Asian", "South Asian", "European".
std::vector<String8> raceGroupNames();

struct LinearControl
{
    MatV<float> coeffs;       // 1 x dims[p]
    String8 label;            // the name as UTF-8 (also for UTF-16 files)
    std::u16string labelWide; // the name as stored in a UTF-16 file; empty otherwise
    bool wide = false;        // read from a UTF-16 file
    bool operator==(LinearControl const &) const = default;
};

struct RaceDist
{
    std::array<MatV<float>, 2> mean; // shape (dims[0] x 1), colour (dims[2] x 1)
    MatV<float> sampleMatrix;        // n x n: standard normals to a joint deviation
    std::array<MatV<float>, 2> caricatureMatrix;
    bool operator==(RaceDist const &) const = default;
};

struct GenderDist
{
    std::array<MatV<float>, 2> mean;
    MatV<float> sampleMatrix;
    bool operator==(GenderDist const &) const = default;
};

struct AgeGenderControl
{
    MatV<float> vec;        // 1 x dim
    float invSqNorm = 0.0f; // derived: 1 / |vec|^2
    float offset = 0.0f;    // value = vec . list + offset
    bool operator==(AgeGenderControl const &) const = default;
};

struct RaceMorph
{
    std::array<MatV<float>, 2> vec; // shape 1 x dims[0], colour 1 x dims[2]
    float invSqNorm = 0.0f;         // derived: 1 / (|vec[0]|^2 + |vec[1]|^2)
    float bias = 0.0f;
    bool operator==(RaceMorph const &) const = default;
};

template<class T, size_t... Ns>
struct NestedArray;
template<class T, size_t N>
struct NestedArray<T, N>
{
    using type = std::array<T, N>;
};
template<class T, size_t N, size_t... Ns>
struct NestedArray<T, N, Ns...>
{
    using type = std::array<typename NestedArray<T, Ns...>::type, N>;
};
template<class T, size_t... Ns>
using Arr = typename NestedArray<T, Ns...>::type;

struct AgeGenderTarget
{
    float age = 0.0f;
    float gender = 0.0f;
};

enum class VanTypeE : uint32_t
{
    shape = 0,
    color = 1,
};

struct VanControls
{
    bool loaded = false; // set only once the whole demographic block was read and derived
    std::array<RaceDist, numRaceGroups> raceDists;
    Arr<AgeGenderControl, numRaceGroups, 2, 2> ageGender;    // (race group, kind, part)
    Arr<RaceMorph, numRaceGroups, numRaceGroups> raceMorphs; // (from, to); diagonal empty
    Arr<MatV<float>, numRaceGroups, 2, 2> ageGenderUnits;    // derived (race, part, slot)
    Arr<float, numRaceGroups, 2, 2, 2> ageGenderGramInv{};   // derived (race, part), row-major 2x2
    std::array<GenderDist, 2> genderDists;                   // optional: 0 male, 1 female

    bool operator==(VanControls const &) const = default;

    // ---- Control operations (VanControlsOps.cpp) ----
    // Index checks are internal errors. A VanControls that is not loaded answers 0 and
    // ignores sets. No operation puts a value that is not finite into a coordinate: a set
    // whose result would not be finite leaves the coordinate unchanged.
    float value(uint32_t race, uint32_t kind, uint32_t part, Sam3Coord const & coord) const;
    void setAgeGender(uint32_t race, uint32_t part, AgeGenderTarget target, Sam3Coord & coord) const;
    // kind 0 caricature, 1 asymmetry.
    float distinctiveness(uint32_t race, uint32_t part, uint32_t kind, Sam3Coord const & coord) const;
    void setDistinctiveness(uint32_t race, uint32_t part, uint32_t kind, float target, Sam3Coord & coord) const;
    float raceMorph(uint32_t from, uint32_t to, Sam3Coord const & coord, uint32_t part) const;
    void setRaceMorph(uint32_t from, uint32_t to, float target, Sam3Coord & coord, uint32_t part) const;
    Sam3Coord randomFace(uint32_t race, uint32_t genderType, float shapeSymm, float shapeAsym, float colorSymm) const;
    Sam3Coord sampleRace(uint32_t race, float shapeSymm, float shapeAsym, float colorSymm) const;
    Sam3Coord sampleGender(uint32_t genderType, float shapeSymm, float shapeAsym, float colorSymm) const;
};

// Fills the derived fields from the stored ones and sets 'loaded': the inverse squared
// norms, the unit age direction and the unit gender direction made orthogonal to it, and
// the inverse Gram matrices of the age and gender vectors. An age vector of norm 0.001 or
// less, a gender vector (age direction removed) of norm 0.001 or less, or a Gram matrix
// without a finite inverse raise VyException naming 'source' (the file) and the group.
void deriveVanControls(VanControls & van, String8 const & source);

struct Sam3Controls
{
    std::array<std::vector<LinearControl>, 4> linear;
    VanControls van;
    std::array<uint32_t, 4> dims{};

    // Empty controls (nothing loaded); fill the stored fields and call deriveVanControls
    // to build controls in memory.
    Sam3Controls() = default;
    // Loads the controls file (loadCtl); a file that is not a controls file raises
    // "Unable to load controls file" with the path.
    explicit Sam3Controls(String8 const & path);

    bool operator==(Sam3Controls const &) const = default;

    size_t controlCount(uint32_t group, uint32_t part) const;
    String8 controlLabel(uint32_t group, uint32_t part, size_t index) const;

    // ---- Control operations (VanControlsOps.cpp); demographic ones use race group 0 ----
    float age(Sam3Coord const & coord) const;
    float agePart(Sam3Coord const & coord, uint32_t part) const;
    float gender(Sam3Coord const & coord) const;
    float genderPart(Sam3Coord const & coord, uint32_t part) const;
    void setAge(Sam3Coord & coord, float x) const;
    void setAgePart(Sam3Coord & coord, uint32_t part, float x) const;
    void setGender(Sam3Coord & coord, float x) const;
    void setGenderPart(Sam3Coord & coord, uint32_t part, float x) const;
    float asymmetry(Sam3Coord const & coord) const;
    void setAsymmetry(Sam3Coord & coord, float x) const;
    float caricature(Sam3Coord const & coord, uint32_t race, VanTypeE part) const;
    void setCaricature(Sam3Coord & coord, uint32_t race, VanTypeE part, float x) const;
    float linearValue(Sam3Coord const & coord, uint32_t group, uint32_t part, size_t index) const;
    void setLinear(Sam3Coord & coord, uint32_t group, uint32_t part, size_t index, float x) const;
    void averageFace(Sam3Coord & coord, uint32_t race, uint32_t genderType) const;
};

// Reads a controls file into the three parts. Returns false when the magic is neither
// "VRCTL001" nor "VRCTL002"; every other failure raises VyException naming the file:
// the open error, "Unable to read header data from file" or "Stated size exceeds file
// size" (cut short), part sizes other than 50, 30, 50, 0, a number that is not finite,
// a label that is not valid text, degenerate statistics (deriveVanControls). The
// outputs are written only when the whole file was read.
bool loadCtl(String8 const & path, std::array<std::vector<LinearControl>, 4> & linear, std::array<uint32_t, 4> & dims,
             VanControls & van);

// Writes the stored fields as a controls file, atomically: "VRCTL002" with UTF-16
// labels when wideLabels is set (labelWide, or the label converted when labelWide is
// empty), else "VRCTL001" with the UTF-8 labels. Section 5 is written when the male
// distribution's mean is not empty. Sizes that disagree with dims are internal errors.
void saveCtl(Sam3Controls const & ctl, String8 const & path, bool wideLabels = false);

// The push that random faces of a chosen gender get: continuous, not monotonic
// (0.25 -> 0.375, 0.5 -> 1, 0.75 -> 0.875, 1 -> 1, and the same with signs reversed).
float genderPushCurve(float h);

// Free operations of random variation.
// (y + n) / sqrt(v^2 + 1), n drawn with randNormals(size of y, 0, v).
std::vector<float> mutatePart(float v, std::vector<float> const & y);
// Sam3Coord() with each list that is not empty in 'coord' replaced by mutatePart of it.
Sam3Coord mutateFace(Sam3Coord const & coord, float v);

}

#endif
