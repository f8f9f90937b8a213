// The software renderer's ray casting beside Embree 3 on the same data: a closed rippled
// ellipsoid of exactly 100,000 triangles framed by the view camera in a 512 x 512 image,
// one primary ray through every pixel centre, both on one thread. The renderer's query
// returns every layer under the point (up to 8, sorted); Embree's rtcIntersect1 the nearest
// hit. Building the index is measured apart from the queries, each interleaved with
// Embree's (VyBenchVersus.hpp: "xEmbree" is Embree's time over ours), and a whole softRender
// of the same view is measured for reference. Before timing, both sides' hit masks are
// compared (rays through a shared edge or vertex may go either way: at most 0.05% of the
// pixels may differ). The counts of hits are reported as counters, which keeps the queries
// from being optimised away (benchmark::DoNotOptimize on a changing lvalue miscompiles with
// GCC 12 at -O3: the count read back afterwards is a stale slot).
#include "VyBenchVersus.hpp"
#include "view3d/Vy3dCamera.hpp"
#include "view3d/VySoftRender.hpp"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vy;

namespace {
namespace VY_LOCAL {

Vec2UI const imageSize(512, 512);

// Latitude rings x longitude columns with a pole at each end: 2 C (R - 1) + 2 C triangles.
Mesh makeEllipsoid()
{
    unsigned const rings = 200, cols = 250;
    double const pi = std::numbers::pi;
    Mesh m;
    auto const add = [&](double theta, double phi) {
        double const r = 1.0 + 0.04 * std::sin(7 * theta) * std::cos(5 * phi);
        m.verts.push_back(Vec3F(float(0.8 * r * std::sin(theta) * std::cos(phi)), float(r * std::cos(theta)),
                                float(0.9 * r * std::sin(theta) * std::sin(phi))));
    };
    for (unsigned i = 0; i < rings; ++i)
        for (unsigned j = 0; j < cols; ++j)
            add(pi * (i + 1) / (rings + 1), 2 * pi * j / cols);
    uint32_t const top = uint32_t(m.verts.size()), bottom = top + 1;
    add(0, 0);
    add(pi, 0);
    Surf s;
    for (unsigned j = 0; j < cols; ++j) {
        unsigned const jn = (j + 1) % cols;
        s.tris.vertInds.push_back(Vec3UI(top, jn, j));
        s.tris.vertInds.push_back(Vec3UI(bottom, (rings - 1) * cols + j, (rings - 1) * cols + jn));
        for (unsigned i = 0; i + 1 < rings; ++i) {
            unsigned const a = i * cols + j, b = i * cols + jn;
            s.tris.vertInds.push_back(Vec3UI(a, b, b + cols));
            s.tris.vertInds.push_back(Vec3UI(a, b + cols, a + cols));
        }
    }
    m.surfaces = {s};
    return m;
}

struct Scene
{
    std::vector<Mesh> meshes;
    Camera camera;
};

Scene const & benchScene()
{
    static Scene const sc = [] {
        Scene s;
        s.meshes = {makeEllipsoid()};
        if (s.meshes[0].numTriEquivs() != 100000)
            throw std::logic_error("benchmark mesh is not 100,000 triangles");
        CameraParams p;
        p.modelBounds = boundsOfMeshes(s.meshes).cast<double>();
        p.pose = axisQuaternion(0.4, 0) * axisQuaternion(0.3, 1);
        s.camera = p.camera(imageSize);
        return s;
    }();
    return sc;
}

RayCaster makeCaster()
{
    Scene const & s = benchScene();
    return RayCaster(s.meshes, s.camera.modelview, s.camera.imageMap, imageSize, SoftRendOptions().lighting,
                     RgbaF(0.0f), true, false);
}

// Embree on one thread over the camera-space vertices of the same view.
struct EmbreeScene
{
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;

    EmbreeScene()
    {
        device = rtcNewDevice("threads=1");
        if (!device)
            throw std::runtime_error("rtcNewDevice failed");
        scene = rtcNewScene(device);
        Scene const & s = benchScene();
        Mesh const & m = s.meshes[0];
        RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto * verts = static_cast<float *>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                                    3 * sizeof(float), m.verts.size()));
        Mat33F const lin = (s.camera.modelview.rot.asMatrix() * s.camera.modelview.scale).cast<float>();
        Vec3F const trans = s.camera.modelview.trans.cast<float>();
        for (size_t ii = 0; ii < m.verts.size(); ++ii) {
            Vec3F const c = lin * m.verts[ii] + trans;
            verts[3 * ii] = c[0];
            verts[3 * ii + 1] = c[1];
            verts[3 * ii + 2] = c[2];
        }
        std::vector<Vec3UI> const & tris = m.surfaces[0].tris.vertInds;
        auto * inds = static_cast<unsigned *>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                      3 * sizeof(unsigned), tris.size()));
        for (size_t ii = 0; ii < tris.size(); ++ii)
            for (size_t cc = 0; cc < 3; ++cc)
                inds[3 * ii + cc] = tris[ii][cc];
        rtcCommitGeometry(geom);
        rtcAttachGeometry(scene, geom);
        rtcReleaseGeometry(geom);
        rtcCommitScene(scene);
    }
    ~EmbreeScene()
    {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    EmbreeScene(EmbreeScene const &) = delete;
    EmbreeScene & operator=(EmbreeScene const &) = delete;
};

// Our hit mask of the image: whether each pixel's ray meets the mesh, and the count of layers.
size_t castOurs(RayCaster const & caster, std::vector<char> * mask)
{
    size_t layers = 0;
    for (unsigned y = 0; y < imageSize[1]; ++y)
        for (unsigned x = 0; x < imageSize[0]; ++x) {
            RayCaster::HitList const hl = caster.hits(Vec2D((x + 0.5) / imageSize[0], (y + 0.5) / imageSize[1]));
            layers += hl.count;
            if (mask)
                (*mask)[y * imageSize[0] + x] = hl.count > 0;
        }
    return layers;
}

// Embree's nearest hit through every pixel centre; returns the count of hits.
size_t castEmbree(EmbreeScene const & es, std::vector<char> * mask)
{
    AxisAffine const & map = benchScene().camera.imageMap;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    size_t hits = 0;
    for (unsigned y = 0; y < imageSize[1]; ++y)
        for (unsigned x = 0; x < imageSize[0]; ++x) {
            // The ray through the pixel centre: tangent-plane (tx, ty) is camera (tx, -ty, -1).
            double const tx = ((x + 0.5) / imageSize[0] - map.offset[0]) / map.scale[0];
            double const ty = ((y + 0.5) / imageSize[1] - map.offset[1]) / map.scale[1];
            RTCRayHit rh{};
            rh.ray.org_x = rh.ray.org_y = rh.ray.org_z = 0.0f;
            rh.ray.dir_x = float(tx);
            rh.ray.dir_y = float(-ty);
            rh.ray.dir_z = -1.0f;
            rh.ray.tnear = 0.0f;
            rh.ray.tfar = std::numeric_limits<float>::infinity();
            rh.ray.mask = ~0u;
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(es.scene, &context, &rh);
            bool const hit = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            hits += hit;
            if (mask)
                (*mask)[y * imageSize[0] + x] = hit;
        }
    return hits;
}

void BM_SoftRenderRayCastBuild(benchmark::State & state)
{
    benchVersus(
        state, "Embree", [] { benchmark::DoNotOptimize(makeCaster()); },
        [] {
            EmbreeScene const es;
            benchmark::DoNotOptimize(es.scene);
        });
}
BENCHMARK(BM_SoftRenderRayCastBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SoftRenderRayCast(benchmark::State & state)
{
    RayCaster const caster = makeCaster();
    EmbreeScene const es;
    size_t const numPixels = size_t(imageSize[0]) * imageSize[1];
    std::vector<char> oursMask(numPixels), embreeMask(numPixels);
    castOurs(caster, &oursMask);
    castEmbree(es, &embreeMask);
    size_t differing = 0;
    for (size_t i = 0; i < numPixels; ++i)
        differing += oursMask[i] != embreeMask[i];
    state.counters["maskDiffPixels"] = double(differing);
    if (!benchCheckSameOutput(state, differing * 2000 <= numPixels,
                              std::to_string(differing) + " pixels hit on one side only"))
        return;
    size_t layers = 0, hits = 0;
    benchVersus(
        state, "Embree", [&] { layers += castOurs(caster, nullptr); }, [&] { hits += castEmbree(es, nullptr); });
    double const rays = double(state.iterations()) * double(numPixels);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(numPixels));
    state.counters["layers/ray"] = double(layers) / rays;
    state.counters["hit fraction"] = double(hits) / rays;
}
BENCHMARK(BM_SoftRenderRayCast)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SoftRenderWhole(benchmark::State & state)
{
    Scene const & s = benchScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            softRender(imageSize, s.meshes, s.camera.modelview, s.camera.imageMap, SoftRendOptions()));
}
BENCHMARK(BM_SoftRenderWhole)->Unit(benchmark::kMillisecond);

}
}
