/*
 * Turns converted mesh objects into a Maya ASCII scene. saveMayaAscii converts the meshes, settles
 * the node names and hands over to saveMayaAsciiFile, which builds an edge list per object and
 * then streams geometry, morph targets, shading nodes, the deformer, soft-edge nodes, list sizes
 * and, last, the connections. The writers meet only through node names: an object or morph name
 * plus a fixed suffix, which writeMayaConnections spells out again, so a suffix must change in
 * both places. A setAttr line acts on the node created or selected last, so the order of the lines
 * carries meaning.
 */
#include "export/Vy3dMeshMaya.hpp"

#include "core/VyException.hpp"
#include "export/Vy3dMeshMayaConnect.hpp"
#include "export/VyExportText.hpp"
#include "io/VyFile.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {


// The face range of an object's component lists; an object without faces has none.
String8 faceComponents(VffObjectC const & o)
{
    uint64_t const f = o.tris.size() + o.quads.size();
    if (f == 0)
        return "0";
    // Triangles and quads share one numbering, so 2 triangles and 1 quad give 1 "f[0:2]"; the
    // leading 1 counts the strings that follow.
    return "1 \"f[0:" + toStr(f - 1) + "]\"";
}

void writeVerts(TextOut & t, std::vector<Vec3F> const & verts)
{
    if (verts.empty())
        return; // no ".vt[0:-1]" range for an empty list
    uint64_t const n = verts.size();
    t << "\tsetAttr -s " << n << " \".vt[0:" << n - 1 << "]\"\n";
    for (size_t i = 0; i < verts.size(); ++i) {
        if (i % 3 == 0)
            t << "\t\t";
        Vec3F const & v = verts[i];
        t << g6(v[0]) << ' ' << g6(v[1]) << ' ' << g6(v[2]) << (i + 1 == verts.size() ? ';' : ' ');
        if (i % 3 == 2 || i + 1 == verts.size())
            t << '\n';
    }
}

// Writes the edges in list order, seven to a line. The order must stay, since the numbers edgeRef
// gives to the faces are positions in this list. An empty list writes nothing, as n - 1 would wrap
// around.
void writeEdges(TextOut & t, MayaEdges const & edges)
{
    if (edges.edges.empty())
        return;
    uint64_t const n = edges.edges.size();
    t << "\tsetAttr -s " << n << " \".ed[0:" << n - 1 << "]\"\n";
    for (size_t i = 0; i < edges.edges.size(); ++i) {
        if (i % 7 == 0)
            t << "\t\t";
        t << edges.edges[i].first << ' ' << edges.edges[i].second << " 0" << (i + 1 == edges.edges.size() ? ';' : ' ');
        if (i % 7 == 6 || i + 1 == edges.edges.size())
            t << '\n';
    }
}

// Writes a face as N signed edge references, the last corner closing the loop to the first.
// Triangles 0 1 2 and 2 1 3 have the edge list 0-1, 1-2, 2-0, 1-3, 3-2, so the second becomes "f 3
// -2 3 4": it walks edge 1 backwards. The edge list must come from the same faces. With uv given,
// a mu line adds the corner indices for UV set 0.
template<size_t N>
void writeFace(TextOut & t, Mat<uint32_t, N, 1> const & f, Mat<uint32_t, N, 1> const * uv, MayaEdges const & edges,
               bool last)
{
    t << "\t\tf " << uint32_t(N);
    for (size_t k = 0; k < N; ++k) {
        int64_t ref = 0;
        bool const found = edgeRef(f[k], f[(k + 1) % N], edges, ref);
        VY_ASSERT_M(found, "face edge missing from the object's edge list");
        t << ' ' << ref;
    }
    if (uv) {
        t << "\n\t\tmu 0 " << uint32_t(N);
        for (size_t k = 0; k < N; ++k)
            t << ' ' << (*uv)[k];
    }
    t << (last ? ";\n" : "\n");
}

// The faces of 'o' over its edge list, with the UV indices of its UV mode.
void writeFaces(TextOut & t, VffObjectC const & o, MayaEdges const & edges)
{
    uint64_t const n = o.tris.size() + o.quads.size();
    if (n == 0)
        return;
    UvMode const mode = uvMode(o);
    t << "\tsetAttr -s " << n << " \".fc[0:" << n - 1 << "]\" -type \"polyFaces\"\n";
    // k counts on through both loops, so the closing semicolon falls on the object's last face, be
    // it a triangle or a quad.
    uint64_t k = 0;
    for (size_t f = 0; f < o.tris.size(); ++f, ++k) {
        // In perVertex mode the UVs run parallel to the vertices, so the face's own vertex indices
        // serve as UV indices. In indexed mode the separate index list is used, and otherwise no
        // mu line is written.
        Vec3UI const * uv = mode == UvMode::perVertex ? &o.tris[f]
                            : mode == UvMode::indexed ? &o.triUvInds[f]
                                                      : nullptr;
        writeFace(t, o.tris[f], uv, edges, k + 1 == n);
    }
    for (size_t f = 0; f < o.quads.size(); ++f, ++k) {
        Vec4UI const * uv = mode == UvMode::perVertex ? &o.quads[f]
                            : mode == UvMode::indexed ? &o.quadUvInds[f]
                                                      : nullptr;
        writeFace(t, o.quads[f], uv, edges, k + 1 == n);
    }
}

// The list must not be empty, or n - 1 would wrap and no semicolon would end the statement;
// writeObjectNodes checks this before the call.
void writeUvs(TextOut & t, std::vector<Vec2F> const & uvs)
{
    uint64_t const n = uvs.size();
    t << "\tsetAttr -s " << n << " \".uvst[0].uvsp[0:" << n - 1 << "]\" -type \"float2\"\n";
    for (size_t i = 0; i < uvs.size(); ++i) {
        if (i % 4 == 0)
            t << "\t\t";
        t << g6(uvs[i][0]) << ' ' << g6(uvs[i][1]) << (i + 1 == uvs.size() ? ';' : ' ');
        if (i % 4 == 3 || i + 1 == uvs.size())
            t << '\n';
    }
}

// Creates a transform with two shapes. The vertices, edges and faces go to the intermediate shape,
// ShapeOrig with morphs and PolySurfaceShape without; the visible shape receives its geometry
// through the connections. With morphs the transform hangs under Neutral, which must exist by
// then.
void writeObjectNodes(TextOut & t, VffObjectC const & o, std::string const & obj, bool morphs, MayaEdges const & edges)
{
    bool const textured = !o.textureFile.empty();
    if (morphs)
        t << "createNode transform -n \"" << obj << "\" -p \"Neutral\";\n";
    else
        t << "createNode transform -n \"" << obj << "\";\n";
    t << "createNode mesh -n \"" << obj << "Shape\" -p \"" << obj << "\";\n\tsetAttr -k off \".v\";\n";
    // Size of the visible shape's group list: 6, 4, 2 or 0. With morphs, writeMayaConnections uses
    // entries 2 to 4 of a textured object and 0 and 1 of an untextured one.
    uint32_t const p = (morphs ? 4 : 0) + (textured ? 2 : 0);
    if (p > 0)
        t << "\tsetAttr -s " << p << " \".iog[0].og\";\n";
    t << "\tsetAttr \".uvst[0].uvsn\" -type \"string\" \"map1\";\n\tsetAttr \".cuvs\" -type \"string\" \"map1\";\n";
    if (morphs)
        t << "createNode mesh -n \"" << obj << "ShapeOrig\" -p \"" << obj
          << "\";\n\tsetAttr -k off \".v\";\n\tsetAttr \".io\" yes;\n\tsetAttr \".vir\" yes;\n\tsetAttr \".vif\" "
             "yes;\n";
    else {
        t << "createNode mesh -n \"" << obj << "PolySurfaceShape\" -p \"" << obj
          << "\";\n\tsetAttr -k off \".v\";\n\tsetAttr \".io\" yes;\n";
        if (textured)
            t << "\tsetAttr -s 2 \".iog[0].og\";\n\tsetAttr \".iog[0].og[0].gcl\" -type \"componentList\" 0;\n"
                 "\tsetAttr \".iog[0].og[1].gcl\" -type \"componentList\" "
              << faceComponents(o) << ";\n";
    }
    t << "\tsetAttr \".uvst[0].uvsn\" -type \"string\" \"map1\";\n";
    if (!o.uvs.empty())
        writeUvs(t, o.uvs);
    t << "\tsetAttr \".cuvs\" -type \"string\" \"map1\";\n";
    writeVerts(t, o.verts);
    writeEdges(t, edges);
    writeFaces(t, o, edges);
}

// Writes one morph target of one object as a hidden mesh under the morph's transform m. Only the
// vertices are the target's; edges and faces are those of the base object, so verts must hold the
// same vertices in the same order as baseObj.verts.
void writeTargetNodes(TextOut & t, VffObjectC const & baseObj, std::vector<Vec3F> const & verts, std::string const & m,
                      std::string const & om, MayaEdges const & edges)
{
    t << "createNode transform -n \"" << om << "\" -p \"" << m << "\";\n\tsetAttr \".v\" no;\ncreateNode mesh -n \""
      << om << "Shape\" -p \"" << om << "\";\n\tsetAttr -k off \".v\";\n";
    if (!baseObj.textureFile.empty())
        t << "\tsetAttr -s 2 \".iog[0].og\";\n\tsetAttr \".iog[0].og[0].gcl\" -type \"componentList\" 0;\n"
             "\tsetAttr \".iog[0].og[1].gcl\" -type \"componentList\" "
          << faceComponents(baseObj) << ";\n";
    t << "\tsetAttr \".uvst[0].uvsn\" -type \"string\" \"map1\";\n\tsetAttr \".cuvs\" -type \"string\" \"map1\";\n";
    writeVerts(t, verts);
    writeEdges(t, edges);
    writeFaces(t, baseObj, edges);
}

// Creates the nodes only; writeMayaConnections links them from place2dTexture through file and
// phong to the shading engine. Both sides do this just for objects with a texture file, and the
// two tests must keep agreeing.
void writeShadingNodes(TextOut & t, std::string const & obj, std::string const & textureFile)
{
    t << "createNode shadingEngine -n \"" << obj << "ShadingEngine\";\n\tsetAttr \".ihi\" 0;\n\tsetAttr \".ro\" yes;\n"
      << "createNode materialInfo -n \"" << obj << "Material\";\ncreateNode phong -n \"" << obj
      << "Phong\";\ncreateNode file -n \"" << obj << "File\";\n\tsetAttr \".ftn\" -type \"string\" \""
      << quotedTextSafe(String8(textureFile)) << "\";\ncreateNode place2dTexture -n \"" << obj << "Place2dTexture\";\n";
}

// A target has its own engine and phong but no file node. NodeGrpId groups its faces for that
// engine, ShadeGrpId stands for its membership in the initial shading group.
void writeTargetShadingNodes(TextOut & t, std::string const & om)
{
    t << "createNode shadingEngine -n \"" << om << "ShadingEngine\";\n\tsetAttr \".ihi\" 0;\n\tsetAttr \".ro\" yes;\n"
      << "createNode materialInfo -n \"" << om << "Material\";\ncreateNode groupId -n \"" << om
      << "ShadeGrpId\";\n\tsetAttr \".ihi\" 0;\ncreateNode groupId -n \"" << om
      << "NodeGrpId\";\n\tsetAttr \".ihi\" 0;\ncreateNode phong -n \"" << om << "Phong\";\n";
}

// Creates one blend shape for the whole scene, with an input per object and a weight per morph,
// and the group, tweak and set nodes around it. At least one morph is required: otherwise m - 1
// would wrap and the alias list would lack its closing "};".
void writeBlendShapeNodes(TextOut & t, VffMultiObjectC const & base, std::vector<std::string> const & morphs)
{
    uint64_t const k = base.objects.size(), m = morphs.size();
    t << "createNode blendShape -n \"BlendShape\";\n"
         "\taddAttr -ci true -sn \"aal\" -ln \"attributeAliasList\" -bt \"ATAL\" -dt \"attributeAlias\";\n"
         "\tsetAttr -s "
      << k << " \".ip\";\n\tsetAttr -s " << k << " \".og\";\n\tsetAttr -s " << m << " \".w[0:" << m - 1 << "]\" \n\t\t";
    for (uint64_t i = 0; i < m; ++i)
        t << " 0";
    t << ";\n\tsetAttr -s " << k << " \".it\";\n";
    for (uint64_t j = 0; j < k; ++j)
        t << "\tsetAttr -s " << m << " \".it[" << j << "].itg\";\n";
    // Weight i takes the name of morph i: Smile and Blink become "Smile","weight[0]" and
    // "Blink","weight[1]". The connections place the target meshes by the same index, so both must
    // follow the order of the morph names.
    t << "\tsetAttr \".aal\" -type \"attributeAlias\" {";
    for (uint64_t i = 0; i < m; ++i)
        t << "\n\t\t\"" << morphs[i] << "\",\"weight[" << i << "]\"" << (i + 1 == m ? "};" : ",");
    t << '\n';
    for (size_t i = 0; i < base.objects.size(); ++i) {
        VffObjectC const & o = base.objects[i];
        std::string const obj = o.name;
        if (!o.textureFile.empty())
            t << "createNode groupId -n \"" << obj << "BlendShapeShadeGrpId\";\n\tsetAttr \".ihi\" 0;\n"
              << "createNode groupParts -n \"" << obj << "BlendShapeShadeGrpParts\";\n\tsetAttr \".ihi\" 0;\n"
              << "\tsetAttr \".ic\" -type \"componentList\" " << faceComponents(o) << ";\n";
        t << "createNode tweak -n \"" << obj << "Tweak\";\n";
    }
    t << "createNode objectSet -n \"BlendShapeSet\";\n\tsetAttr \".ihi\" 0;\n\tsetAttr -s " << k
      << " \".dsm\";\n\tsetAttr \".vo\" yes;\n\tsetAttr -s " << k << " \".gn\";\n";
    for (VffObjectC const & o : base.objects)
        t << "createNode groupId -n \"" << o.name << "BlendShapeGrpId\";\n\tsetAttr \".ihi\" 0;\n"
          << "createNode groupParts -n \"" << o.name << "BlendShapeGrpParts\";\n\tsetAttr \".ihi\" 0;\n"
          << "\tsetAttr \".ic\" -type \"componentList\" 1 \"vtx[*]\";\n";
    for (VffObjectC const & o : base.objects)
        t << "createNode objectSet -n \"" << o.name << "TweakSet\";\n\tsetAttr \".ihi\" 0;\n\tsetAttr \".vo\" yes;\n"
          << "createNode groupId -n \"" << o.name << "TweakGrpId\";\n\tsetAttr \".ihi\" 0;\n"
          << "createNode groupParts -n \"" << o.name << "TweakGrpParts\";\n\tsetAttr \".ihi\" 0;\n"
          << "\tsetAttr \".ic\" -type \"componentList\" 1 \"vtx[*]\";\n";
}

// Creates the node that feeds the visible shape and covers all edges of the object. The face group
// is made only for a textured object without morphs; with morphs the BlendShapeShade group takes
// its place.
void writeSoftEdgeNodes(TextOut & t, VffObjectC const & o, MayaEdges const & edges, bool morphs)
{
    t << "createNode polySoftEdge -n \"" << o.name << "PolySoftEdge\";\n\tsetAttr \".uopa\" yes;\n";
    if (edges.edges.empty())
        t << "\tsetAttr \".ics\" -type \"componentList\" 0;\n";
    else
        t << "\tsetAttr \".ics\" -type \"componentList\" 1 \"e[0:" << uint64_t(edges.edges.size() - 1) << "]\";\n";
    t << "\tsetAttr \".ix\" -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;\n";
    if (!o.textureFile.empty() && !morphs)
        t << "createNode groupId -n \"" << o.name << "PolySoftEdgeGrpId\";\n\tsetAttr \".ihi\" 0;\n"
          << "createNode groupParts -n \"" << o.name << "PolySoftEdgeGrpParts\";\n\tsetAttr \".ihi\" 0;\n"
          << "\tsetAttr \".ic\" -type \"componentList\" " << faceComponents(o) << ";\n";
}

// Announces how many entries the connections will add to Maya's built-in lists. c counts the
// textured objects, k all objects and m the morphs; c must not exceed k, or k - c would wrap.
void writeSceneLists(TextOut & t, uint64_t c, uint64_t k, uint64_t m)
{
    // d is a shader per textured object and per target of one, plus 2; s is all target shapes plus
    // the untextured visible ones; g is the targets of textured objects. For k = 3, c = 2, m = 4:
    // d = 2 + 2 + 8 = 12, s = 12 + 1 = 13, g = 8.
    uint64_t const d = c + 2 + m * c, s = m * k + (k - c), g = m * c;
    t << "select -ne :time1;\n\tsetAttr \".o\" 1;\nselect -ne :renderPartition;\n\tsetAttr -size " << d
      << " \".st\";\nselect -ne :renderGlobalsList1;\nselect -ne :defaultShaderList1;\n\tsetAttr -s " << d
      << " \".s\";\nselect -ne :postProcessList1;\n\tsetAttr -s 2 \".p\";\n";
    if (c > 0)
        t << "select -ne :defaultRenderUtilityList1;\n\tsetAttr -s " << c << " \".u\";\n";
    t << "select -ne :lightList1;\n";
    if (c > 0)
        t << "select -ne :defaultTextureList1;\n\tsetAttr -s " << c << " \".tx\";\n";
    t << "select -ne :initialShadingGroup;\n";
    if (s > 0)
        t << "\tsetAttr -s " << s << " \".dsm\";\n";
    t << "\tsetAttr \".ro\" yes;\n";
    if (g > 0)
        t << "\tsetAttr -s " << g << " \".gn\";\n";
    t << "select -ne :initialParticleSE;\n\tsetAttr \".ro\" yes;\n";
}

}
}

// Walks the triangles, then the quads, and adds an edge only if the map has neither direction of
// it, so faces that share an edge refer to one entry. Triangles 0 1 2 and 2 1 3 give five edges,
// not six.
MayaEdges uniqueEdges(std::vector<Vec3UI> const & tris, std::vector<Vec4UI> const & quads)
{
    MayaEdges ret;
    ret.index.reserve(3 * tris.size() + 4 * quads.size());
    auto add = [&](uint32_t a, uint32_t b) {
        // The two indices fill separate halves of the key, so distinct pairs never share one: 1 to
        // 2 is 0x100000002, 2 to 1 is 0x200000001.
        uint64_t const ab = (uint64_t(a) << 32) | b, ba = (uint64_t(b) << 32) | a;
        if (ret.index.count(ab) || ret.index.count(ba))
            return;
        ret.index.emplace(ab, uint32_t(ret.edges.size()));
        ret.edges.emplace_back(a, b);
    };
    for (Vec3UI const & f : tris)
        for (size_t k = 0; k < 3; ++k)
            add(f[k], f[(k + 1) % 3]);
    for (Vec4UI const & f : quads)
        for (size_t k = 0; k < 4; ++k)
            add(f[k], f[(k + 1) % 4]);
    return ret;
}

// Tries the given direction first, then the reverse, because the map holds an edge under one
// direction only. ref is left unchanged when neither is found.
bool edgeRef(uint32_t a, uint32_t b, MayaEdges const & edges, int64_t & ref)
{
    auto it = edges.index.find((uint64_t(a) << 32) | b);
    if (it != edges.index.end()) {
        ref = it->second;
        return true;
    }
    it = edges.index.find((uint64_t(b) << 32) | a);
    if (it != edges.index.end()) {
        // The offset of one gives edge 0 a reversed form, -1, since -0 would equal 0. The index is
        // widened first because negating the unsigned value would wrap.
        ref = -int64_t(it->second) - 1;
        return true;
    }
    return false;
}

std::string mayaSafeName(std::string const & name) { return identifierSafe(String8(name), "_").m_str; }

// Writes parents before children and all nodes before the connections, as connectAttr needs both
// ends to exist. Each target must hold its objects in the order of base.objects, since they are
// matched by position. Two empty lists act like two null pointers, as m is then 0.
void saveMayaAsciiFile(String8 const & path, VffMultiObjectC const & base,
                       std::vector<VffMultiObjectC> const * morphTargets, std::vector<std::string> const * morphNames,
                       std::vector<std::string> const * comments)
{
    VY_ASSERT_M((morphTargets == nullptr) == (morphNames == nullptr) &&
                    (!morphTargets || morphTargets->size() == morphNames->size()),
                "Maya ASCII morph targets and names disagree");
    size_t const m = morphNames ? morphNames->size() : 0;
    bool const morphs = m > 0;
    ExportPath const out = exportPath(path);
    // Parallel to base.objects. Each list is built once and serves the base shape, its targets and
    // the soft-edge node, so an edge has the same number in all of them.
    std::vector<MayaEdges> edges;
    for (VffObjectC const & o : base.objects)
        edges.push_back(uniqueEdges(o.tris, o.quads));
    saveFileAtomic(
        out.withExt("ma"),
        [&](std::ostream & os) {
            TextOut t(os);
            String8 const name = quotedTextSafe(out.base);
            t << "//Maya ASCII 4.0 scene\n//Name: " << name << '\n';
            if (comments) {
                t << "//\n";
                for (std::string const & c : *comments)
                    t << "//" << quotedTextSafe(String8(c)) << '\n';
                t << "//\n";
            }
            t << "requires maya \"4.0\";\n";
            if (morphs)
                t << "createNode transform -n \"Neutral\";\n";
            for (size_t i = 0; i < base.objects.size(); ++i)
                VY_LOCAL::writeObjectNodes(t, base.objects[i], base.objects[i].name, morphs, edges[i]);
            for (size_t k = 0; k < m; ++k) {
                // Object Head and morph Smile give the target name Head_Smile; the shading loop
                // below and writeMayaConnections must form it the same way.
                std::string const & mn = (*morphNames)[k];
                t << "createNode transform -n \"" << mn << "\";\n";
                for (size_t j = 0; j < base.objects.size(); ++j)
                    VY_LOCAL::writeTargetNodes(t, base.objects[j], (*morphTargets)[k].objects[j].verts, mn,
                                               base.objects[j].name + "_" + mn, edges[j]);
            }
            t << "createNode lightLinker -n \"lightLinker1\";\ncreateNode displayLayerManager -n \"layerManager\";\n"
                 "createNode displayLayer -n \"defaultLayer\";\n"
                 "createNode renderLayerManager -n \"renderLayerManager\";\n"
                 "createNode renderLayer -n \"defaultRenderLayer\";\ncreateNode renderLayer -s -n \"globalRender\";\n";
            uint64_t numTextured = 0;
            for (VffObjectC const & o : base.objects) {
                if (o.textureFile.empty())
                    continue;
                // This count becomes c in writeSceneLists, so it must cover exactly the objects
                // that get shading nodes.
                ++numTextured;
                VY_LOCAL::writeShadingNodes(t, o.name, o.textureFile);
                for (size_t k = 0; k < m; ++k)
                    VY_LOCAL::writeTargetShadingNodes(t, o.name + "_" + (*morphNames)[k]);
            }
            if (morphs)
                VY_LOCAL::writeBlendShapeNodes(t, base, *morphNames);
            for (size_t i = 0; i < base.objects.size(); ++i)
                VY_LOCAL::writeSoftEdgeNodes(t, base.objects[i], edges[i], morphs);
            VY_LOCAL::writeSceneLists(t, numTextured, base.objects.size(), m);
            writeMayaConnections(t, base, morphNames);
            t << "// End of " << name << '\n';
            t.flush();
        },
        "Error writing Maya ASCII file");
}

void saveMayaAscii(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat)
{
    VffExportC form = toVffMultiObjects(meshes, path, imgFormat, 0);
    // Node names are the object name (or morph name) with fixed suffixes: each must be a
    // Maya identifier, and no two objects or morphs may share one.
    UniqueNames objectNames;
    // The morph writers use these three node names as they stand, so no object or morph may take
    // them.
    objectNames.reserve("Neutral");
    objectNames.reserve("BlendShape");
    objectNames.reserve("BlendShapeSet");
    for (size_t i = 0; i < form.base.objects.size(); ++i) {
        std::string const name = objectNames.take(String8(mayaSafeName(form.base.objectName(int32_t(i))))).m_str;
        form.base.objects[i].name = name;
        for (VffMultiObjectC & target : form.morphTargets)
            target.objects[i].name = name;
    }
    std::vector<std::string> morphNames;
    // Morph names come from the same pool as object names because both name a transform: an object
    // Smile and a morph Smile would clash.
    for (std::string const & name : form.morphNames)
        morphNames.push_back(objectNames.take(String8(mayaSafeName(name))).m_str);
    // An empty list rather than a null pointer, so the header still gets its two bare "//" lines.
    std::vector<std::string> const comments;
    bool const morphs = !form.morphTargets.empty();
    saveMayaAsciiFile(path, form.base, morphs ? &form.morphTargets : nullptr, morphs ? &morphNames : nullptr,
                      &comments);
}

}
