/*
 * Writes a readable report on a mesh to a stream: its name, vertex and UV counts with bounds,
 * morphs, marked vertices, surfaces, and the health of its triangle topology. Nested sections are
 * indented by scope objects, so the braces around a block decide where its indentation ends.
 * Number formatting is changed only while bounds are printed and is then put back, leaving the
 * caller's stream settings as they were.
 */
#include "mesh/Vy3dMeshPrint.hpp"

#include "core/VyOut.hpp"
#include "image/VyImageText.hpp"
#include "mesh/VyTopology.hpp"

#include <algorithm>

namespace Vy {

namespace {
namespace VY_LOCAL {

// One indentation level deeper for the scope's lifetime, undone also by an exception.
class IndentScope
{
public:
    explicit IndentScope(std::ostream & os) : m_os(os) { m_os << outPush; }
    ~IndentScope() { m_os << outPop; }
    // A copy would undo the same indentation level a second time.
    IndentScope(IndentScope const &) = delete;
    IndentScope & operator=(IndentScope const &) = delete;

private:
    std::ostream & m_os;
};

template<size_t R>
std::ostream & printRows(std::ostream & os, Mat<float, R, 2> const & bounds)
{
    std::ios_base::fmtflags const oldFlags = os.flags();
    std::streamsize const oldPrecision = os.precision();
    os.setf(std::ios_base::fixed | std::ios_base::right | std::ios_base::showpos);
    // The flags set above are added to whatever the caller had, so the rival ones must be cleared:
    // fixed and scientific together would print hexadecimal floats.
    os.unsetf(std::ios_base::scientific | std::ios_base::left | std::ios_base::internal);
    os.precision(6);
    {
        IndentScope indent(os);
        for (size_t r = 0; r < R; ++r)
            os << outEndl << "[ " << bounds.rc(r, 0) << "  " << bounds.rc(r, 1) << "  "
               << "]";
    }
    os.flags(oldFlags);
    os.precision(oldPrecision);
    return os;
}

// Number of distinct values: counted on a sorted copy.
template<class V>
size_t numUnique(std::vector<V> list)
{
    // Orders by the underlying member m, which only has to place equal values side by side. Each
    // value that differs from its predecessor is then counted: a, b, a sorts to a, a, b and gives
    // 2. An empty list gives 0.
    auto less = [](V const & l, V const & r) { return l.m < r.m; };
    std::sort(list.begin(), list.end(), less);
    size_t ret = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (i == 0 || list[i] != list[i - 1])
            ++ret;
    return ret;
}

}
}

std::ostream & boundsPrint(std::ostream & os, Mat<float, 3, 2> const & bounds)
{
    return VY_LOCAL::printRows(os, bounds);
}

std::ostream & meshPrint(std::ostream & os, Mesh const & mesh)
{
    os << outEndl << "Name: " << mesh.name;
    // Printed only when there are vertices beyond the base ones; otherwise it would repeat the
    // Verts section below.
    if (mesh.numAllVerts() > mesh.verts.size()) {
        std::vector<Vec3F> const all = mesh.allVerts();
        os << outEndl << "AllVerts: " << all.size() << " with bounds: ";
        boundsPrint(os, pointBounds(all));
    }
    os << outEndl << "Verts: " << mesh.verts.size();
    size_t const uniqueVerts = VY_LOCAL::numUnique(mesh.verts);
    if (uniqueVerts < mesh.verts.size())
        os << " unique: " << uniqueVerts;
    os << " with bounds: ";
    boundsPrint(os, pointBounds(mesh.verts));
    os << outEndl << "UVs: " << mesh.uvs.size();
    if (!mesh.uvs.empty()) {
        size_t const uniqueUvs = VY_LOCAL::numUnique(mesh.uvs);
        if (uniqueUvs < mesh.uvs.size())
            os << " unique: " << uniqueUvs;
        os << " with bounds: ";
        VY_LOCAL::printRows(os, pointBounds(mesh.uvs));
    }
    os << outEndl << "Delta Morphs: " << mesh.deltaMorphs.size() << outEndl
       << "Target Morphs: " << mesh.targetMorphs.size() << outEndl << "Marked Verts: " << mesh.markedVerts.size();
    {
        VY_LOCAL::IndentScope indent(os);
        // The count above covers all marked vertices, but only those with a label get a line here.
        for (MarkedVert const & mv : mesh.markedVerts)
            if (!mv.label.empty())
                os << outEndl << toStrDigits(mv.idx, 2) << ": " << mv.label;
    }
    os << outEndl << "Surfaces: " << mesh.surfaces.size();
    {
        VY_LOCAL::IndentScope surfacesIndent(os);
        for (size_t i = 0; i < mesh.surfaces.size(); ++i) {
            Surf const & surf = mesh.surfaces[i];
            os << outEndl << toStrDigits(i, 2);
            VY_LOCAL::IndentScope surfIndent(os);
            os << surf;
            if (surf.material.albedoMap)
                os << outEndl << "Albedo: " << *surf.material.albedoMap;
        }
    }
    SurfTopo const topo(static_cast<uint32_t>(mesh.verts.size()), mesh.allTris().vertInds);
    SurfTopo::EdgeStats const stats = topo.edgeStats();
    os << outEndl << "Watertight: ";
    // Watertight asks for everything Manifold does and for no boundary edges as well. An open
    // sheet with 4 boundary edges and no other irregular ones prints "NO (4 boundary edges)" here
    // and YES for Manifold. When the boundary count shown is 0, the reason for the NO is in the
    // Manifold line.
    if (stats.boundary == 0 && stats.intersection == 0 && stats.reversed == 0)
        os << "YES";
    else
        os << "NO (" << stats.boundary << " boundary edges)";
    os << outEndl << "Manifold: ";
    if (stats.intersection == 0 && stats.reversed == 0)
        os << "YES";
    else
        os << "NO (" << stats.intersection << " intersection edges, " << stats.reversed << " reversed edges)";
    os << outEndl << "Boundaries: " << topo.boundaries().size() << outEndl << "Unused verts: " << topo.numUnusedVerts();
    return os;
}

}
