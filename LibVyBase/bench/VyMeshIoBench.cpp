// Reading mesh files: the OBJ reader beside tinyobjloader on the same file of about a
// million triangles, interleaved (goal: at least 1.5 times tinyobjloader's speed), also
// as a first load in a fresh process each (as a program that opens one scan does; goal:
// at least 5.3 times tinyobjloader's speed there, the speed of the fastest OBJ readers),
// and the binary TRI and .vymesh readers on files of about 100 MB. The files are
// generated once into the system's temporary directory.
#include "VyBenchScratch.hpp"
#include "core/VyOut.hpp"
#include "mesh/Vy3dMeshObj.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "mesh/Vy3dMeshVymesh.hpp"
#include "platform/VyFileSys.hpp"

#include "VyBenchFresh.hpp"
#include "VyBenchVersus.hpp"

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// A rippled n x n grid with UVs, two triangles per cell.
Mesh gridMesh(uint32_t n)
{
    Mesh m;
    Surf s;
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i) {
            m.verts.emplace_back(float(i) * 0.37f, float(j) * 0.41f,
                                 std::sin(0.3f * float(i)) * std::cos(0.2f * float(j)));
            m.uvs.emplace_back(float(i) / float(n), float(j) / float(n));
        }
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t const a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            s.tris.vertInds.emplace_back(a, b, c);
            s.tris.vertInds.emplace_back(c, d, a);
        }
    s.tris.uvInds = s.tris.vertInds;
    m.surfaces.push_back(std::move(s));
    return m;
}

// The OBJ file written directly (as a scanner would: v, vt and v/t facets), which is much
// faster than formatting through a stream.
std::string const & objPath()
{
    static std::string const path = [] {
        std::string const p = benchScratchDir("mesh-io") + "grid1m.obj";
        Mesh const m = gridMesh(708);
        std::string text;
        char buf[128];
        for (Vec3F const & v : m.verts)
            text.append(buf, size_t(std::snprintf(buf, sizeof(buf), "v %.6g %.6g %.6g\n", v[0], v[1], v[2])));
        for (Vec2F const & t : m.uvs)
            text.append(buf, size_t(std::snprintf(buf, sizeof(buf), "vt %.6g %.6g\n", t[0], t[1])));
        text += "g grid\n";
        for (Vec3UI const & f : m.surfaces[0].tris.vertInds)
            text.append(buf, size_t(std::snprintf(buf, sizeof(buf), "f %u/%u %u/%u %u/%u\n", f[0] + 1, f[0] + 1,
                                                  f[1] + 1, f[1] + 1, f[2] + 1, f[2] + 1)));
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }();
    return path;
}

Mesh const & bigMesh()
{
    static Mesh const mesh = gridMesh(1300);
    return mesh;
}

std::string const & triPath()
{
    static std::string const path = [] {
        std::string const p = benchScratchDir("mesh-io") + "grid.tri";
        saveTri(p, bigMesh());
        return p;
    }();
    return path;
}

std::string const & vymeshPath()
{
    static std::string const path = [] {
        std::string const p = benchScratchDir("mesh-io") + "grid.vymesh";
        saveVymesh(p, bigMesh());
        return p;
    }();
    return path;
}

int64_t fileSize(std::string const & path) { return static_cast<int64_t>(std::filesystem::file_size(path)); }

// Ours beside tinyobjloader, interleaved in one process (VyBenchVersus.hpp): the counter
// xTinyobj is tinyobjloader's time over ours. Both sides first read the same file once and
// must agree on its counts, its first triangle and its last vertex.
void BM_MeshIoObjVersusTinyobj(benchmark::State & state)
{
    std::string const & path = objPath();
    auto theirs = [&] {
        tinyobj::ObjReader reader;
        if (!reader.ParseFromFile(path))
            throw std::runtime_error(reader.Error());
        return reader;
    };
    {
        Mesh const m = loadWObj(path);
        tinyobj::ObjReader const r = theirs();
        tinyobj::attrib_t const & at = r.GetAttrib();
        Surf const & s = m.surfaces.at(0);
        bool same = r.GetShapes().size() == 1 && m.surfaces.size() == 1 &&
                    r.GetShapes()[0].mesh.num_face_vertices.size() == s.tris.size() &&
                    at.vertices.size() == 3 * m.verts.size() && at.texcoords.size() == 2 * m.uvs.size();
        if (same) {
            auto const & idx = r.GetShapes()[0].mesh.indices;
            for (size_t k = 0; k < 3; ++k)
                same = same && uint32_t(idx[k].vertex_index) == s.tris.vertInds[0][k] &&
                       uint32_t(idx[k].texcoord_index) == s.tris.uvInds[0][k];
            for (size_t k = 0; k < 3; ++k)
                same = same && at.vertices[at.vertices.size() - 3 + k] == m.verts.back()[k];
        }
        if (!benchCheckSameOutput(state, same, "counts, first triangle or last vertex"))
            return;
        state.counters["tris"] = double(s.tris.size());
    }
    benchVersus(
        state, "Tinyobj",
        [&] {
            Mesh const m = loadWObj(path);
            benchmark::DoNotOptimize(m.verts.data());
        },
        [&] {
            tinyobj::ObjReader const r = theirs();
            benchmark::DoNotOptimize(r.GetAttrib().vertices.data());
        });
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_MeshIoObjVersusTinyobj)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first load of the file in a fresh process (VyBenchFresh.hpp), ours and then
// tinyobjloader's, each iteration: the counter xTinyobj is tinyobjloader's time over ours.
// The time is the load alone (not the process's start), the file in the page cache.
bool const objFreshRegistered = addBenchFreshTask("objOurs",
                                                  [](std::string const & path) {
                                                      return benchSecondsOf([&] {
                                                          Mesh const m = loadWObj(path);
                                                          benchmark::DoNotOptimize(m.verts.data());
                                                      });
                                                  }) &&
                                addBenchFreshTask("objTinyobj", [](std::string const & path) {
                                    return benchSecondsOf([&] {
                                        tinyobj::ObjReader reader;
                                        if (!reader.ParseFromFile(path))
                                            throw std::runtime_error(reader.Error());
                                        benchmark::DoNotOptimize(reader.GetAttrib().vertices.data());
                                    });
                                });

void BM_MeshIoObjFirstLoadVersusTinyobj(benchmark::State & state)
{
    std::string const & path = objPath();
    double oursTotal = 0.0, theirsTotal = 0.0;
    for (auto _ : state) {
        double const t = benchFreshSeconds("objOurs", path);
        state.SetIterationTime(t);
        oursTotal += t;
        theirsTotal += benchFreshSeconds("objTinyobj", path);
    }
    state.counters["xTinyobj"] = theirsTotal / oursTotal;
    state.counters["tinyobj_ms"] = 1e3 * theirsTotal / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_MeshIoObjFirstLoadVersusTinyobj)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

void BM_MeshIoTriLoad(benchmark::State & state)
{
    std::string const & path = triPath();
    for (auto _ : state) {
        Mesh const m = loadTri(String8(path));
        benchmark::DoNotOptimize(m.verts.data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_MeshIoTriLoad)->Unit(benchmark::kMillisecond);

void BM_MeshIoVymeshLoad(benchmark::State & state)
{
    std::string const & path = vymeshPath();
    for (auto _ : state) {
        Mesh const m = loadVymesh(String8(path));
        benchmark::DoNotOptimize(m.verts.data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_MeshIoVymeshLoad)->Unit(benchmark::kMillisecond);

}
}
