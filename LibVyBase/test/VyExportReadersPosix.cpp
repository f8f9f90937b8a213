// Every interchange file read back by independent readers: assimp, three.js's loaders under
// Node and the COLLADA 1.4.1 schema validator (scripts/readers/check-export.mjs). The set-up
// script installs them; a missing one fails this test.
#include "VyExportSampleScene.hpp"
#include "VyTestSupport.hpp"
#include "export/Vy3dMeshSave.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace Vy;
using namespace VyTest;

namespace {
namespace VY_LOCAL {

// Writes one inner array of n components per element. The caller has to pass an n that the element
// type has, 3 for positions and triangles, 2 for UVs and 4 for quads, since list[i][k] is read
// without a check here. An empty list gives [].
template<class V>
void jsonList(std::ostream & os, std::vector<V> const & list, size_t n)
{
    os << '[';
    for (size_t i = 0; i < list.size(); ++i) {
        os << (i ? "," : "") << '[';
        for (size_t k = 0; k < n; ++k)
            os << (k ? "," : "") << list[i][k];
        os << ']';
    }
    os << ']';
}

// The scene as the checking script reads it: per mesh its vertices, UVs, surfaces and morphs.
String8 sceneJson(std::vector<Mesh> const & meshes)
{
    std::ostringstream os;
    // Nine significant digits are enough for a float to come back from decimal text with the same
    // value; the default of six is not.
    os.precision(9);
    os << "{\"meshes\":[";
    for (size_t i = 0; i < meshes.size(); ++i) {
        Mesh const & m = meshes[i];
        os << (i ? "," : "") << "{\"verts\":";
        jsonList(os, m.verts, 3);
        os << ",\"uvs\":";
        jsonList(os, m.uvs, 2);
        os << ",\"surfaces\":[";
        for (size_t j = 0; j < m.surfaces.size(); ++j) {
            Surf const & s = m.surfaces[j];
            os << (j ? "," : "") << "{\"tris\":";
            jsonList(os, s.tris.vertInds, 3);
            os << ",\"quads\":";
            jsonList(os, s.quads.vertInds, 4);
            os << ",\"triUvs\":";
            jsonList(os, s.tris.uvInds, 3);
            os << ",\"quadUvs\":";
            jsonList(os, s.quads.uvInds, 4);
            os << "}";
        }
        os << "],\"morphs\":[";
        // The script gets m0, m1 and so on by position. The real morph names stay out, so they
        // need no JSON escaping.
        for (size_t k = 0; k < m.numMorphs(); ++k)
            os << (k ? "," : "") << "\"m" << k << "\"";
        os << "]}";
    }
    os << "]}";
    return String8(os.str());
}

}
}

TEST(VyExportReaders, independentReadersAcceptEveryFormat)
{
    String8 const dir = testScratchDir("LibVyBase");
    std::vector<Mesh> const scene = exportSampleScene();
    // A directory per format keeps writers that use the same texture file name from overwriting
    // each other's image.
    for (char const * ext : {"obj", "ply", "stl", "fbx", "dae", "3ds", "lwo", "wrl"}) {
        createPath(dir + ext + "/");
        saveMergeMesh(scene, dir + ext + "/sample." + ext, "png");
    }
    std::vector<Mesh> noMorphs = scene;
    // Works on a copy, as sceneJson below still has to describe the scene with its morphs.
    for (Mesh & m : noMorphs) {
        m.deltaMorphs.clear();
        m.targetMorphs.clear();
    }
    createPath(dir + "dae-nomorph/");
    saveMergeMesh(noMorphs, dir + "dae-nomorph/sample.dae", "png");
    saveRawString(VY_LOCAL::sceneJson(scene), dir + "scene.json", false);
    String8 const root = String8(VY_TEST_SOURCE_DIR) + "/../..";
    String8 const modules = root + "/.cache/readers/node_modules";
    ASSERT_TRUE(pathExists(modules + "/three/package.json"))
        << "three.js missing: run scripts/setup.sh (it installs the readers into .cache/readers)";
    // Both output streams go to the log, and the quotes keep paths with blanks in one argument.
    String8 const command = "node '" + root + "/scripts/readers/check-export.mjs' '" + dir + "' '" + modules + "' > '" +
                            dir + "readers.log' 2>&1";
    // Waits for node to end, so the log is complete when a failure prints it.
    int const rc = std::system(command.c_str());
    EXPECT_EQ(rc, 0) << loadRawString(dir + "readers.log").m_str;
}
