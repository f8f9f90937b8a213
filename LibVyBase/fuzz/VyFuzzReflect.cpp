// Fuzz target of the reflection text, the content of settings files: the tree reader
// itself, and the settings-file decoding of the persisted kinds. A tree that reads
// writes to a text that reads back to the same tree. Member names are left out of the
// comparison: reading is positional and keeps a name as its token, colon included.
#include "VyFuzzSupport.hpp"
#include "dataflow/VyDataflowSaved.hpp"
#include "image/VyImage.hpp"
#include "io/VyReflect.hpp"
#include "math/VyMatrixSerial.hpp"
#include "math/VyQuaternion.hpp"
#include "mesh/Vy3dMesh.hpp"

#include <any>
#include <vector>

namespace {
namespace VY_LOCAL {

// The tree with every member name emptied.
Vy::RflNode withoutNames(Vy::RflNode const & node)
{
    if (Vy::RflArray const * arr = std::any_cast<Vy::RflArray>(&node)) {
        Vy::RflArray ret;
        for (Vy::RflNode const & elem : arr->elems)
            ret.elems.push_back(withoutNames(elem));
        return ret;
    }
    if (Vy::RflStruct const * rec = std::any_cast<Vy::RflStruct>(&node)) {
        Vy::RflStruct ret;
        for (Vy::RflMember const & member : rec->members)
            ret.members.push_back({Vy::String8(), withoutNames(member.value)});
        return ret;
    }
    return node;
}

// As a settings file is restored: a tree of the wrong shape for T raises
// std::bad_any_cast, which the restoring code reports like a VyException.
template<class T>
void restore(Vy::String8 const & fileText)
{
    VyFuzz::fuzzRead([&] {
        try {
            (void)Vy::detail::savedFromText<T>(fileText);
        }
        catch (std::bad_any_cast const &) {
        }
    });
}

}
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    if (size == 0)
        return 0;
    Vy::String8 const text(std::string(reinterpret_cast<char const *>(data) + 1, size - 1));
    switch (data[0] % 8) {
    case 0:
        VY_LOCAL::restore<Vy::ImgRgba8>(text);
        break;
    case 1:
        VY_LOCAL::restore<Vy::Quaternion<double>>(text);
        break;
    case 2:
        VY_LOCAL::restore<std::vector<Vy::Joint>>(text);
        break;
    case 3:
        VY_LOCAL::restore<Vy::String8>(text);
        break;
    case 4:
        VY_LOCAL::restore<std::vector<uint8_t>>(text);
        break;
    case 5:
        VY_LOCAL::restore<Vy::Mat<float, 3, 1>>(text);
        break;
    case 6:
        VY_LOCAL::restore<uint64_t>(text);
        break;
    default: {
        Vy::RflNode tree;
        if (!VyFuzz::fuzzRead([&] { tree = Vy::textToRfl(text); }))
            break;
        Vy::String8 const written = Vy::rflToText(VY_LOCAL::withoutNames(tree));
        Vy::String8 const rewritten = Vy::rflToText(VY_LOCAL::withoutNames(Vy::textToRfl(written)));
        VyFuzz::fuzzCheck(written == rewritten, "written reflection text reads back to the same text");
        break;
    }
    }
    return 0;
}
