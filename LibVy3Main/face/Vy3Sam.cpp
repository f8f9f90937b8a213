/*
 * Blends a mean point list with weighted offset lists into a head shape, and dresses a base mesh
 * with that shape and its colour maps. Loading sets the mean before the modes, because readEgm
 * checks their point count against it. Evaluation then copies the mean and accumulates modes onto
 * the copy, so the shape model stays unchanged, while synthFace overwrites the points and albedo
 * maps of its own base mesh.
 */
#include "face/Vy3Sam.hpp"

#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "platform/VyFileSys.hpp"

#include <algorithm>
#include <memory>

namespace Vy {

Ssm3::Ssm3(std::vector<Vec3F> mean, String8 const & egmPath) : meanVerts(std::move(mean))
{
    if (!egmPath.empty())
        readEgm(egmPath);
}

void Ssm3::readEgm(String8 const & path)
{
    std::vector<SsmMode> symm, asym;
    uint32_t const numVerts = loadEgm(path, symm, asym);
    // Checked before the moves below, so a mismatch throws with the previous modes still in place.
    if (numVerts != meanVerts.size())
        throw VyException("Vertex counts between mean and EGM do not agree",
                          path + " (" + toStr(meanVerts.size()) + "!=" + toStr(numVerts) + ")");
    symmModes = std::move(symm);
    asymModes = std::move(asym);
}

void Ssm3::transform(Similarity const & sim)
{
    Mat33F const lin = (sim.rot.asMatrix() * sim.scale).cast<float>();
    Vec3F const trans = sim.trans.cast<float>();
    for (Vec3F & p : meanVerts)
        p = lin * p + trans;
    // Offsets are differences between points, so the translation must not reach them: L(p + c d) +
    // t = (L p + t) + c (L d).
    for (auto * modes : {&symmModes, &asymModes})
        for (SsmMode & mode : *modes)
            for (Vec3F & d : mode)
                d = lin * d;
}

void addModes(std::vector<Vec3F> & points, std::vector<float> const & coeffs, std::vector<SsmMode> const & modes)
{
    if (coeffs.size() != modes.size())
        throw VyException("Face shape coordinate component dimension doesn't match SSM",
                          toStr(coeffs.size()) + " vs. " + toStr(modes.size()));
    for (SsmMode const & mode : modes)
        VY_ASSERT_M(mode.size() == points.size(), "addModes: mode of another point count");
    static_assert(sizeof(Vec3F) == 3 * sizeof(float));
    float * const out = reinterpret_cast<float *>(points.data());
    size_t const numVals = points.size() * 3;
    // A block of the output stays in the first-level cache while every mode is added to it
    // in order, so each value is summed exactly as mode by mode over the whole list.
    constexpr size_t blockVals = 1536;
    size_t const numModes = modes.size();
    // With 2000 points there are 6000 values, cut into blocks of 1536, 1536, 1536 and 1392.
    for (size_t b0 = 0; b0 < numVals; b0 += blockVals) {
        size_t const b1 = std::min(numVals, b0 + blockVals);
        size_t i = 0;
        // Four modes share one load and store of each output value; ten modes take two such passes
        // and two single ones. The additions stay separate because float sums depend on their
        // order.
        for (; i + 4 <= numModes; i += 4) {
            float const c0 = coeffs[i], c1 = coeffs[i + 1], c2 = coeffs[i + 2], c3 = coeffs[i + 3];
            float const * const m0 = reinterpret_cast<float const *>(modes[i].data());
            float const * const m1 = reinterpret_cast<float const *>(modes[i + 1].data());
            float const * const m2 = reinterpret_cast<float const *>(modes[i + 2].data());
            float const * const m3 = reinterpret_cast<float const *>(modes[i + 3].data());
            for (size_t j = b0; j < b1; ++j) {
                float acc = out[j];
                acc += c0 * m0[j];
                acc += c1 * m1[j];
                acc += c2 * m2[j];
                acc += c3 * m3[j];
                out[j] = acc;
            }
        }
        for (; i < numModes; ++i) {
            float const c = coeffs[i];
            float const * const m = reinterpret_cast<float const *>(modes[i].data());
            for (size_t j = b0; j < b1; ++j)
                out[j] += c * m[j];
        }
    }
}

void Ssm3::synthVerts(Sam3Coord const & coord, std::vector<Vec3F> & out) const
{
    // Restarting from the mean matters because addModes accumulates; otherwise the previous face
    // would remain in a reused list.
    out.assign(meanVerts.begin(), meanVerts.end());
    if (out.empty())
        return;
    if (!coord.crd[0].empty() && !symmModes.empty())
        addModes(out, coord.crd[0], symmModes);
    if (!coord.crd[1].empty() && !asymModes.empty())
        addModes(out, coord.crd[1], asymModes);
}

Ssm3 loadSsm3(String8 const & baseName)
{
    // The empty path keeps the constructor from reading modes, so the file can stay optional here.
    Ssm3 ret(loadMeshAnyFormat(baseName).allVerts(), String8());
    String8 const egmPath = baseName + ".egm";
    if (pathExists(egmPath) && !isDirectory(egmPath))
        ret.readEgm(egmPath);
    return ret;
}

void Sam3::synthFace(Face3 const & face)
{
    std::vector<Vec3F> points;
    ssm.synthVerts(face.coord, points);
    // The base mesh loses its earlier points, but the next face still starts from the mean held in
    // ssm.
    base.setAllVerts(points);
    // Stops at the shorter list, so surfaces without a colour model keep their material.
    for (size_t i = 0; i < base.surfaces.size() && i < scms.size(); ++i) {
        ImgRgba8 const detail = scms[i].xformDetail(face.detail, true);
        base.surfaces[i].material.albedoMap =
            std::make_shared<ImgRgba8>(applyScm(scms[i], face.coord, detail, 1.0f, true));
    }
}

Sam3 loadSam3(String8 const & baseName)
{
    Sam3 ret;
    ret.base = loadMeshAnyFormat(baseName);
    ret.ssm = Ssm3(ret.base.allVerts(), baseName + ".egm");
    ret.scms.push_back(loadScm3(baseName));
    return ret;
}

Similarity modelXform()
{
    double const halfPi = 1.5707963267948966;
    // The right-hand factor acts first: a quarter turn about Z, then 0.3 radians about X.
    Quaternion<double> const rot = axisQuaternion(0.3, 0) * axisQuaternion(-halfPi, 2);
    Vec3D const t(-133.376968, -127.657875, -184.28566);
    double const scale = 0.04131;
    // rotation o scale o translation: x -> Q (s (x + t)) = s Q x + s Q t.
    return Similarity(scale, rot, rot.asMatrix() * t * scale);
}

}
