// The Daz Studio export's costs on the generated stand-in figures, beside yardsticks in
// the same run:
//  - the Genesis 8.1 export step by step (fit-data load and synthesis, morph file, face
//    map, eye map, body maps) on one thread and on all, and the whole export with
//    default maps on all threads (goal: under 3 s with 8 threads);
//  - the Genesis 9 exports: the shape (two morphs), the colour export's head map on one
//    thread and on all, and the whole colour export (maps, copies, preset, preview);
//  - writing a .dsf morph of 100,000 deltas, in MB/s, beside the OBJ writer saving a
//    mesh of 100,000 vertices.
#include "daz/VyApplyDaz.hpp"
#include "daz/VyApplyDazG9.hpp"
#include "daz/VyDazColourMaps.hpp"
#include "daz/VyDsfMorph.hpp"
#include "face/Vy3Sam.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshObj.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "test/VySeededFace.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Gives each benchmark a folder of its own under the system's temporary directory, made before the
// timing starts. The path ends in a slash because callers append file names directly, as in
// benchDir("face") + "face".
String8 benchDir(char const * what)
{
    String8 const dir = String8(std::filesystem::temp_directory_path().string()) + "/vy-daz-bench/" + what + "/";
    createPath(dir);
    return dir;
}

// Relative to dataDir(), with the closing slash that the joined file names rely on.
String8 const g81 = "tavrin/daz/Genesis81F/";

// A fixed seed, so that the benchmarks all export the same face and their times can be set side by
// side.
Sam3Coord benchFace() { return randomFace(3); }

// The order matters: the face map is element 0 and the body maps follow in the order of
// dazBodyParts, because exportDazGenesis pairs baseMaps[k + 1] with parts[k] and asserts that the
// list is one longer than the parts.
std::vector<String8> defaultMaps()
{
    std::vector<String8> maps{dataDir() + g81 + "daz_face.jpg"};
    for (String8 const & p : dazBodyParts(DazGenesisVer::g81))
        maps.push_back(dataDir() + g81 + "daz_" + p + ".jpg");
    return maps;
}

// The empty map list makes exportDazGenesis return once the morph is saved, so this times the
// fit-data load, the synthesis and the morph file. The empty progress callback is never reached on
// that path.
void BM_DazG81Morph(benchmark::State & state)
{
    String8 const lib = benchDir("morph");
    Sam3Coord const c = benchFace();
    for (auto _ : state)
        exportDazGenesis(DazGenesisVer::g81, true, lib, c, {}, false, "/Veyrane", "Bench", {}, {});
}

// The argument picks the threading: 0 for one thread, 1 for all. No detail is passed, and the last
// vector is (1, 1, 1), as in exportDazGenesis, so the same work is timed as in the whole export.
void BM_DazG81FaceMap(benchmark::State & state)
{
    String8 const out = benchDir("face") + "face";
    Sam3Coord const c = benchFace();
    for (auto _ : state)
        benchmark::DoNotOptimize(createFaceMap(dataDir() + g81 + "tex_face", defaultMaps()[0], out, c, {},
                                               Vec3D(1, 1, 1), state.range(0) != 0));
    state.SetLabel(state.range(0) ? "all threads" : "1 thread");
}

void BM_DazG81EyeMap(benchmark::State & state)
{
    String8 const out = benchDir("eyes") + "eyes";
    Sam3Coord const c = benchFace();
    for (auto _ : state)
        createFaceMapSimple(dataDir() + g81 + "tex_eyes", out, c, {}, dazJpegFormat, state.range(0) != 0);
    state.SetLabel(state.range(0) ? "all threads" : "1 thread");
}

// One iteration writes the maps of all body parts, so the time is their sum. Counting starts at 1
// because element 0 is the face map. The fixed shift takes the place of the one createFaceMap
// returns in the real export, which lets this step run alone.
void BM_DazG81BodyMaps(benchmark::State & state)
{
    String8 const out = benchDir("body");
    std::vector<String8> const maps = defaultMaps();
    for (auto _ : state)
        for (size_t k = 1; k < maps.size(); ++k)
            exportDazBodyMaps(maps[k], Vec3D(1.05, 0.98, 0.95), out + std::to_string(k), dazJpegFormat);
}

// The callback returns false each time because true would end the export early, and the later maps
// would drop out of the measurement.
void BM_DazG81WholeExport(benchmark::State & state)
{
    String8 const lib = benchDir("whole");
    Sam3Coord const c = benchFace();
    std::vector<String8> const maps = defaultMaps();
    for (auto _ : state)
        exportDazGenesis(DazGenesisVer::g81, true, lib, c, {}, false, "/Veyrane", "Bench", maps,
                         [](bool) { return false; });
}

String8 const g9 = "tavrin/daz/Genesis9/";

// The Genesis 8.1 default maps stand in for the four Genesis 9 skin maps.
std::vector<String8> g9Maps()
{
    std::vector<String8> const g81Maps = defaultMaps();
    // Elements 0, 1, 2 and 4 are the face map and the first, second and fourth body parts, so
    // dazBodyParts must give at least four parts for Genesis 8.1. The eye map comes last and is a
    // Genesis 9 file.
    return {g81Maps[0], g81Maps[1], g81Maps[2], g81Maps[4], dataDir() + g9 + "G9_Eyes03_D.jpg"};
}

void BM_DazG9Shape(benchmark::State & state)
{
    String8 const lib = benchDir("g9shape");
    Sam3Coord const c = benchFace();
    for (auto _ : state)
        exportDazG9Shape(c, lib, "/Veyrane", "Bench");
}

// Runs the same createFaceMap as the Genesis 8.1 face benchmark, but with the nrr-head data and
// the vector (1, 1.2, 1.2).
void BM_DazG9HeadMap(benchmark::State & state)
{
    String8 const out = benchDir("g9head") + "Head";
    Sam3Coord const c = benchFace();
    for (auto _ : state)
        benchmark::DoNotOptimize(createFaceMap(dataDir() + g9 + "nrr-head", g9Maps()[0], out, c, {}, Vec3D(1, 1.2, 1.2),
                                               state.range(0) != 0));
    state.SetLabel(state.range(0) ? "all threads" : "1 thread");
}

// The map list is built before the loop, so only the export itself is timed; the callback returns
// false to let it run to its end.
void BM_DazG9WholeColour(benchmark::State & state)
{
    String8 const lib = benchDir("g9colour");
    Sam3Coord const c = benchFace();
    std::vector<String8> const maps = g9Maps();
    for (auto _ : state)
        exportDazG9Color(c, {}, lib, maps, "/Veyrane", "Bench", true, [](bool) { return false; });
}

// One delta for each vertex index from 0 to n - 1, with components between -1 and 1. The seed is
// fixed, so the .dsf and OBJ benchmarks write the same vectors.
std::vector<DsfDelta> manyDeltas(size_t n)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<DsfDelta> d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = {uint32_t(i), Vec3F(u(rng), u(rng), u(rng))};
    return d;
}

// The vertex count passed equals the number of deltas, so every vertex of the morph moves. With an
// empty morph folder the file lands in dir itself, where its size is read afterwards.
void BM_DsfMorphWrite100k(benchmark::State & state)
{
    String8 const dir = benchDir("dsf");
    std::vector<DsfDelta> const deltas = manyDeltas(100000);
    Vec3F const eyes[2] = {Vec3F(0.1f, 0.2f, 0.3f), Vec3F(-0.1f, 0.2f, 0.3f)};
    for (auto _ : state)
        saveDsfMorph(dir, "", "Bench", "/data/DAZ 3D/Genesis 8/Female/Genesis8Female.dsf#", "Genesis8Female", 100000,
                     deltas, "/Veyrane", eyes);
    // The size is read once after the loop and multiplied by the iterations, which holds because
    // each iteration writes the same data under the same name.
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size((dir + "Bench.dsf").as_utf8())));
}

// The delta offsets serve as vertex positions, giving the OBJ writer as many vectors to format as
// the .dsf writer.
void BM_ObjWrite100kVerts(benchmark::State & state)
{
    String8 const dir = benchDir("obj");
    Mesh m;
    for (DsfDelta const & d : manyDeltas(100000))
        m.verts.push_back(d.offset);
    m.surfaces.emplace_back();
    // Triangles share no vertices: the last starts at 99996, which makes 33,333 of them and leaves
    // vertex 99999 unused.
    for (uint32_t i = 0; i + 2 < 100000; i += 3)
        m.surfaces[0].tris.vertInds.push_back(Vec3UI{i, i + 1, i + 2});
    for (auto _ : state)
        saveWObj(dir + "bench.obj", {m}, "png");
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size((dir + "bench.obj").as_utf8())));
}

}
}
using VY_LOCAL::BM_DazG81BodyMaps;
using VY_LOCAL::BM_DazG81EyeMap;
using VY_LOCAL::BM_DazG81FaceMap;
using VY_LOCAL::BM_DazG81Morph;
using VY_LOCAL::BM_DazG81WholeExport;
using VY_LOCAL::BM_DazG9HeadMap;
using VY_LOCAL::BM_DazG9Shape;
using VY_LOCAL::BM_DazG9WholeColour;
using VY_LOCAL::BM_DsfMorphWrite100k;
using VY_LOCAL::BM_ObjWrite100kVerts;

BENCHMARK(BM_DazG81Morph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DazG81FaceMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DazG81EyeMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DazG81BodyMaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DazG81WholeExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DazG9Shape)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DazG9HeadMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DazG9WholeColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsfMorphWrite100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjWrite100kVerts)->Unit(benchmark::kMillisecond);
