// A synthetic scan-fit model and scans made from it with a known truth, for the scan-fit
// tests and benchmarks: a face-like height field over a grid with smooth modes that are
// orthogonal over the face, as a principal-component model's are,
// six marker vertices at eye and mouth corners, and scans sampled from the posed model on
// another grid (so no vertex coincides with a model vertex), with noise, holes and extra
// geometry beyond the face.
#ifndef VY_SCAN_FIT_TEST_MODEL_HPP
#define VY_SCAN_FIT_TEST_MODEL_HPP

#include "mesh/Vy3dMesh.hpp"
#include "mesh/Vy3dSurface.hpp"
#include "scanfit/VyParam.hpp"
#include "scanfit/VyShapeBasis.hpp"

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace Vy::test {

struct SynthModel
{
    // cos(a pi (u + 1) / 2) cos(c pi (v + 1) / 2) along dir: a discrete cosine pair over
    // the face square. Distinct integer pairs are orthogonal over the square, so every
    // coefficient is seen in the surface's normal direction, as with a principal-component
    // model. Waves of near-equal continuous frequencies would make the modes almost
    // linearly dependent, and their coefficients undetermined by any scan.
    struct Wave
    {
        int a, c;
        Vec3D dir;
    };
    std::vector<Wave> waves;
    unsigned gridN = 31;
    ShapeBasis shape, markers;
    std::vector<std::pair<double, double>> markerUv;

    static Vec3D meanAt(double u, double v)
    {
        double const nose = 12.0 * std::exp(-(u * u + (v + 0.1) * (v + 0.1)) / 0.04);
        return Vec3D(50.0 * u, 60.0 * v, 30.0 * (1.0 - 0.5 * u * u - 0.3 * v * v) + nose);
    }
    Vec3D modeAt(size_t k, double u, double v) const
    {
        Wave const & w = waves[k];
        double const halfPi = 1.5707963267948966;
        return w.dir * (std::cos(w.a * halfPi * (u + 1.0)) * std::cos(w.c * halfPi * (v + 1.0)));
    }
    Vec3D shapeAt(std::vector<double> const & coeffs, double u, double v) const
    {
        Vec3D p = meanAt(u, v);
        for (size_t k = 0; k < coeffs.size(); ++k)
            p += modeAt(k, u, v) * coeffs[k];
        return p;
    }

    SynthModel(size_t numModes, unsigned n, uint64_t seed) : gridN(n)
    {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> tang(-0.3, 0.3);
        // Pairs by increasing total frequency from 2 on: the constant and the two near-linear
        // waves would stand in for a translation or a tilt of the pose.
        for (int sum = 2; waves.size() < numModes; ++sum)
            for (int a = sum; a >= 0 && waves.size() < numModes; --a) {
                double const amp = 3.0 / (1.0 + 0.05 * double(waves.size()));
                waves.push_back({a, sum - a, Vec3D(tang(rng), tang(rng), 1.0) * amp});
            }
        shape.modes.resize(numModes);
        markers.modes.resize(numModes);
        for (unsigned j = 0; j < n; ++j)
            for (unsigned i = 0; i < n; ++i)
                addPoint(shape, gridUv(i), gridUv(j));
        // Eye corners at v = 1/3, mouth corners at v = -0.6 (grid points when n = 31).
        markerUv = {{-0.6, 1.0 / 3}, {-0.2, 1.0 / 3},  {0.2, 1.0 / 3},
                    {0.6, 1.0 / 3},  {-1.0 / 3, -0.6}, {1.0 / 3, -0.6}};
        for (auto const & [u, v] : markerUv)
            addPoint(markers, u, v);
    }
    double gridUv(unsigned i) const { return -1.0 + 2.0 * double(i) / double(gridN - 1); }

    void addPoint(ShapeBasis & basis, double u, double v) const
    {
        basis.meanVerts.push_back(meanAt(u, v).cast<float>());
        for (size_t k = 0; k < basis.modes.size(); ++k)
            basis.modes[k].push_back(modeAt(k, u, v).cast<float>());
    }
};

struct SynthScanOpts
{
    unsigned nu = 97, nv = 103; // face grid over u in [-1.3, 1.3], v in [-1.3, 1.4]
    double noise = 0.05;        // standard deviation of the vertex noise, model units
    bool holes = true;
    bool extra = true; // a neck below and the back of the head behind
    uint64_t seed = 1;
};

inline void gridTris(std::vector<Vec3UI> & tris, uint32_t base, unsigned nu, unsigned nv,
                     std::vector<bool> const * keepCell = nullptr)
{
    for (unsigned j = 0; j + 1 < nv; ++j)
        for (unsigned i = 0; i + 1 < nu; ++i) {
            if (keepCell && !(*keepCell)[j * (nu - 1) + i])
                continue;
            uint32_t const a = base + j * nu + i, b = a + 1, c = a + nu, d = c + 1;
            tris.push_back(Vec3UI(a, b, d));
            tris.push_back(Vec3UI(a, d, c));
        }
}

// A labelled surface point at a vertex: its first triangle, all weight on that corner.
inline SurfPoint pointAtVert(TriFacets const & tris, uint32_t vert, String8 const & label)
{
    for (size_t t = 0; t < tris.vertInds.size(); ++t)
        for (unsigned c = 0; c < 3; ++c)
            if (tris.vertInds[t][c] == vert) {
                Vec3F w;
                w[c] = 1.0f;
                return SurfPoint{uint32_t(t), w, label};
            }
    throw std::runtime_error("vertex in no triangle");
}

// The model with the coefficients in the pose, sampled as a scan; the true markers too.
inline TriSurf synthScan(SynthModel const & model, std::vector<double> const & coeffs, ScanPose const & pose,
                         SynthScanOpts const & opts, std::vector<Vec3F> & markersOut)
{
    std::mt19937_64 rng(opts.seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    Affine3D const aff = pose.asAffine();
    double const sc = pose.scale;
    TriSurf ret;
    for (unsigned j = 0; j < opts.nv; ++j)
        for (unsigned i = 0; i < opts.nu; ++i) {
            double const u = -1.3 + 2.6 * i / (opts.nu - 1), v = -1.3 + 2.7 * j / (opts.nv - 1);
            Vec3D p = model.shapeAt(coeffs, u, v);
            p += Vec3D(noise(rng), noise(rng), noise(rng)) * opts.noise;
            ret.verts.push_back((aff * p).cast<float>());
        }
    std::vector<bool> keep((opts.nu - 1) * (opts.nv - 1), true);
    if (opts.holes)
        for (unsigned j = 0; j + 1 < opts.nv; ++j)
            for (unsigned i = 0; i + 1 < opts.nu; ++i) {
                double const u = -1.3 + 2.6 * i / (opts.nu - 1), v = -1.3 + 2.7 * j / (opts.nv - 1);
                // Two holes: one on a cheek, one on the forehead.
                if ((u - 0.7) * (u - 0.7) + (v + 0.1) * (v + 0.1) < 0.02 || u * u + (v - 0.85) * (v - 0.85) < 0.015)
                    keep[j * (opts.nu - 1) + i] = false;
            }
    gridTris(ret.tris, 0, opts.nu, opts.nv, &keep);
    if (opts.extra) {
        // Neck: a half cylinder below the chin; back of the head: a sheet well behind.
        unsigned const m = 40;
        uint32_t base = uint32_t(ret.verts.size());
        for (unsigned j = 0; j < m; ++j)
            for (unsigned i = 0; i < m; ++i) {
                double const a = 3.14159 * i / (m - 1), y = -80.0 - 60.0 * j / (m - 1);
                Vec3D const p(35.0 * std::cos(a), y, -10.0 + 30.0 * std::sin(a));
                ret.verts.push_back((aff * p).cast<float>());
            }
        gridTris(ret.tris, base, m, m);
        base = uint32_t(ret.verts.size());
        for (unsigned j = 0; j < m; ++j)
            for (unsigned i = 0; i < m; ++i) {
                Vec3D const p(-70.0 + 140.0 * i / (m - 1), -80.0 + 170.0 * j / (m - 1), -60.0);
                ret.verts.push_back((aff * p).cast<float>());
            }
        gridTris(ret.tris, base, m, m);
    }
    markersOut.clear();
    for (auto const & [u, v] : model.markerUv)
        markersOut.push_back((aff * model.shapeAt(coeffs, u, v)).cast<float>());
    (void)sc;
    return ret;
}

}

#endif
