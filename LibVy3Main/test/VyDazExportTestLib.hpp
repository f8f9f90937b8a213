// Test helpers of the Daz Studio exports: the content library the export tests write into
// (kept under VY_BUILD_DIR/daz-export-check/ for the schema check that runs after them),
// seeded random faces, and the check of a written morph's deltas against a synthesised face.
#ifndef VY_DAZ_EXPORT_TEST_LIB_HPP
#define VY_DAZ_EXPORT_TEST_LIB_HPP

#include "face/Vy3Sam.hpp"
#include "io/VyFileOps.hpp"
#include "io/VyJson.hpp"
#include "platform/VyFileSys.hpp"
#include "test/VySeededFace.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace Vy {

using JObject = std::vector<JsonPair>;
using JList = std::vector<Any>;

// VY_BUILD_DIR/daz-export-check/<sub> (sub empty or ending in '/'), created; emptied first
// when fresh.
inline String8 dazCheckLibrary(String8 const & sub, bool fresh)
{
    String8 const lib = String8(VY_BUILD_DIR) + "/daz-export-check/" + sub;
    if (fresh)
        std::filesystem::remove_all(toFsPath(lib));
    createPath(lib);
    return lib;
}

// The first modifier of a written morph file's document.
inline JObject const & dazModifier(Any const & doc)
{
    return jsonField(doc.as<JObject>(), "modifier_library").as<JList>().at(0).as<JObject>();
}

// A morph ("morph" object of a modifier) over the base mesh's vertices: each delta it lists
// equals face minus base at its vertex, and face equals base at every vertex it leaves out.
inline void expectMorphDeltas(JObject const & morph, std::vector<Vec3F> const & base, std::vector<Vec3F> const & face)
{
    ASSERT_EQ(face.size(), base.size());
    EXPECT_EQ(jsonField(morph, "vertex_count").as<double>(), double(base.size()));
    JList const & values = jsonField(jsonField(morph, "deltas").as<JObject>(), "values").as<JList>();
    std::vector<bool> seen(base.size(), false);
    for (Any const & v : values) {
        JList const & row = v.as<JList>();
        size_t const i = size_t(row.at(0).as<double>());
        ASSERT_LT(i, base.size());
        seen[i] = true;
        for (size_t a = 0; a < 3; ++a)
            EXPECT_NEAR(row.at(a + 1).as<double>(), double(face[i][a] - base[i][a]), 6e-8) << i;
    }
    for (size_t i = 0; i < base.size(); ++i) {
        if (!seen[i]) {
            EXPECT_EQ(face[i], base[i]) << i;
        }
    }
}

}

#endif
