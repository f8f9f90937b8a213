/*
 * Writes the connectAttr lines that join the nodes of a Maya ASCII scene. Without morphs the
 * intermediate shape feeds the soft-edge node, and that the visible shape; with morphs the
 * geometry first passes through the tweak and blend-shape nodes. Textured objects add shading
 * networks and face groups. Names are built from object and morph names plus suffixes and must
 * equal those written by saveMayaAsciiFile, which makes this call after creating its nodes.
 */
#include "export/Vy3dMeshMayaConnect.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

// Writes one connectAttr line per call. With na set, Maya picks the next free element of the
// destination array, so for those lines the order of the calls decides the index.
struct Connector
{
    TextOut & t;
    void operator()(std::string const & src, std::string const & dst, bool na = false)
    {
        t << "connectAttr \"" << src << "\" \"" << dst << (na ? "\" -na;\n" : "\";\n");
    }
};

std::string num(uint64_t v) { return std::to_string(v); }

}
}

// A null or empty morphNames means no morphs, which matches how saveMayaAsciiFile chooses the
// nodes to create. The textured test must stay equal to the one used there too, or lines would
// name nodes that do not exist.
void writeMayaConnections(TextOut & t, VffMultiObjectC const & base, std::vector<std::string> const * morphNames)
{
    VY_LOCAL::Connector c{t};
    std::vector<std::string> const none;
    std::vector<std::string> const & morphs = morphNames ? *morphNames : none;
    bool const m = !morphs.empty();
    auto textured = [&](VffObjectC const & o) { return !o.textureFile.empty(); };

    // 1: geometry and component groups of each visible shape.
    for (VffObjectC const & o : base.objects) {
        std::string const & n = o.name;
        if (m) {
            // Entries of the shape's group list for the blend-shape set and the tweak set. A
            // textured object uses entry 2 for its shaded faces, which moves the sets from 0 and 1
            // to 3 and 4. Sections 9 and 11 repeat these numbers and must agree.
            std::string const g = textured(o) ? "3" : "0", tw = textured(o) ? "4" : "1";
            if (textured(o)) {
                c(n + "BlendShapeShadeGrpId.id", n + "Shape.iog.og[2].gid");
                c(n + "ShadingEngine.mwc", n + "Shape.iog.og[2].gco");
            }
            c(n + "BlendShapeGrpId.id", n + "Shape.iog.og[" + g + "].gid");
            c("BlendShapeSet.mwc", n + "Shape.iog.og[" + g + "].gco");
            c(n + "TweakGrpId.id", n + "Shape.iog.og[" + tw + "].gid");
            c(n + "TweakSet.mwc", n + "Shape.iog.og[" + tw + "].gco");
            c(n + "PolySoftEdge.out", n + "Shape.i");
            c(n + "Tweak.vl[0].vt[0]", n + "Shape.twl");
        } else {
            if (textured(o)) {
                c(n + "PolySoftEdgeGrpId.id", n + "Shape.iog.og[2].gid");
                c(n + "ShadingEngine.mwc", n + "Shape.iog.og[2].gco");
            }
            c(n + "PolySoftEdge.out", n + "Shape.i");
        }
    }
    // 2: shading groups of the morph target shapes.
    for (std::string const & mn : morphs)
        for (VffObjectC const & o : base.objects) {
            if (!textured(o))
                continue;
            std::string const om = o.name + "_" + mn;
            // Entry 1 is the one for which writeTargetNodes lists all faces, so the target's own
            // engine shades the whole mesh.
            c(om + "NodeGrpId.id", om + "Shape.iog.og[1].gid");
            c(om + "ShadingEngine.mwc", om + "Shape.iog.og[1].gco");
            c(om + "ShadeGrpId.id", om + "Shape.ciog.cog[0].cgid");
        }
    // 3: light links.
    c(":defaultLightSet.msg", "lightLinker1.lnk[0].llnk");
    c(":initialShadingGroup.msg", "lightLinker1.lnk[0].olnk");
    c(":defaultLightSet.msg", "lightLinker1.lnk[1].llnk");
    c(":initialParticleSE.msg", "lightLinker1.lnk[1].olnk");
    // Links 0 and 1 belong to the built-in groups above. For a textured Head with morph Smile,
    // HeadShadingEngine gets link 2 and Head_SmileShadingEngine link 3.
    uint64_t link = 2;
    auto lightLink = [&](std::string const & engine) {
        c(":defaultLightSet.msg", "lightLinker1.lnk[" + VY_LOCAL::num(link) + "].llnk");
        c(engine + ".msg", "lightLinker1.lnk[" + VY_LOCAL::num(link) + "].olnk");
        ++link;
    };
    for (VffObjectC const & o : base.objects) {
        if (!textured(o))
            continue;
        lightLink(o.name + "ShadingEngine");
        for (std::string const & mn : morphs)
            lightLink(o.name + "_" + mn + "ShadingEngine");
    }
    // 4: layers.
    c("layerManager.dli[0]", "defaultLayer.id");
    c("renderLayerManager.rlmi[0]", "defaultRenderLayer.rlid");
    // 5: shading networks.
    for (VffObjectC const & o : base.objects) {
        if (!textured(o))
            continue;
        std::string const & n = o.name;
        c(n + "Phong.oc", n + "ShadingEngine.ss");
        // The group id must be the one that feeds og[2].gid in section 1; which of the two nodes
        // exists depends on the morphs.
        if (m)
            c(n + "BlendShapeShadeGrpId.msg", n + "ShadingEngine.gn", true);
        else
            c(n + "PolySoftEdgeGrpId.msg", n + "ShadingEngine.gn", true);
        c(n + "Shape.iog.og[2]", n + "ShadingEngine.dsm", true);
        c(n + "ShadingEngine.msg", n + "Material.sg");
        c(n + "File.oc", n + "Phong.c");
        // Attribute of place2dTexture, then attribute of file. The names differ in three pairs: r
        // to ro, o to uv and ofs to fs.
        std::pair<char const *, char const *> const placements[] = {
            {"c", "c"},   {"tf", "tf"}, {"rf", "rf"}, {"m", "m"}, {"s", "s"},  {"wu", "wu"}, {"wv", "wv"},
            {"re", "re"}, {"of", "of"}, {"r", "ro"},  {"n", "n"}, {"o", "uv"}, {"ofs", "fs"}};
        for (auto const & [src, dst] : placements)
            c(n + "Place2dTexture." + src, n + "File." + dst);
        for (std::string const & mn : morphs) {
            std::string const om = n + "_" + mn;
            c(om + "Phong.oc", om + "ShadingEngine.ss");
            c(om + "NodeGrpId.msg", om + "ShadingEngine.gn", true);
            c(om + "Shape.iog.og[1]", om + "ShadingEngine.dsm", true);
            c(om + "ShadingEngine.msg", om + "Material.sg");
        }
    }
    // Sections 6 to 12 build this chain per object: ShapeOrig, BlendShapeShadeGrpParts if
    // textured, TweakGrpParts, Tweak, BlendShapeGrpParts, BlendShape, PolySoftEdge. The lines are
    // grouped by kind, not in that order.
    if (m) {
        // 6: blend-shape inputs.
        for (size_t j = 0; j < base.objects.size(); ++j) {
            // Object j has input ip[j] here, targets it[j] in section 7 and output og[j] in
            // section 12; the three must agree or an object would receive another's geometry. In
            // section 7, itg[k] likewise belongs to weight[k], named after morph k.
            std::string const & n = base.objects[j].name;
            c(n + "BlendShapeGrpParts.og", "BlendShape.ip[" + VY_LOCAL::num(j) + "].ig");
            c(n + "BlendShapeGrpId.id", "BlendShape.ip[" + VY_LOCAL::num(j) + "].gi");
        }
        // 7: blend-shape targets.
        for (size_t j = 0; j < base.objects.size(); ++j)
            for (size_t k = 0; k < morphs.size(); ++k)
                c(base.objects[j].name + "_" + morphs[k] + "Shape.w",
                  "BlendShape.it[" + VY_LOCAL::num(j) + "].itg[" + VY_LOCAL::num(k) + "].iti[6000].igt");
        // 8: face groups and tweak inputs.
        for (VffObjectC const & o : base.objects) {
            std::string const & n = o.name;
            if (textured(o)) {
                c(n + "ShapeOrig.w", n + "BlendShapeShadeGrpParts.ig");
                c(n + "BlendShapeShadeGrpId.id", n + "BlendShapeShadeGrpParts.gi");
            }
            c(n + "TweakGrpParts.og", n + "Tweak.ip[0].ig");
            c(n + "TweakGrpId.id", n + "Tweak.ip[0].gi");
        }
        // 9: the blend-shape set.
        for (VffObjectC const & o : base.objects)
            c(o.name + "BlendShapeGrpId.msg", "BlendShapeSet.gn", true);
        for (VffObjectC const & o : base.objects)
            c(o.name + "Shape.iog.og[" + (textured(o) ? "3" : "0") + "]", "BlendShapeSet.dsm", true);
        c("BlendShape.msg", "BlendShapeSet.ub[0]");
        // 10: blend-shape groups.
        for (VffObjectC const & o : base.objects) {
            c(o.name + "Tweak.og[0]", o.name + "BlendShapeGrpParts.ig");
            c(o.name + "BlendShapeGrpId.id", o.name + "BlendShapeGrpParts.gi");
        }
        // 11: tweak sets.
        for (VffObjectC const & o : base.objects) {
            std::string const & n = o.name;
            c(n + "TweakGrpId.msg", n + "TweakSet.gn", true);
            c(n + "Shape.iog.og[" + (textured(o) ? "4" : "1") + "]", n + "TweakSet.dsm", true);
            c(n + "Tweak.msg", n + "TweakSet.ub[0]");
            if (textured(o))
                c(n + "BlendShapeShadeGrpParts.og", n + "TweakGrpParts.ig");
            else
                c(n + "ShapeOrig.w", n + "TweakGrpParts.ig");
            c(n + "TweakGrpId.id", n + "TweakGrpParts.gi");
        }
    }
    // 12: soft-edge inputs.
    for (size_t k = 0; k < base.objects.size(); ++k) {
        VffObjectC const & o = base.objects[k];
        std::string const & n = o.name;
        // The soft-edge node takes its mesh from the blend shape, from a face group or straight
        // from the intermediate shape. The middle case must match the condition under which
        // writeSoftEdgeNodes creates the group nodes.
        if (m) {
            c("BlendShape.og[" + VY_LOCAL::num(k) + "]", n + "PolySoftEdge.ip");
            c(n + "Shape.wm", n + "PolySoftEdge.mp");
        } else if (textured(o)) {
            c(n + "PolySoftEdgeGrpParts.og", n + "PolySoftEdge.ip");
            c(n + "Shape.wm", n + "PolySoftEdge.mp");
            c(n + "PolySurfaceShape.o", n + "PolySoftEdgeGrpParts.ig");
            c(n + "PolySoftEdgeGrpId.id", n + "PolySoftEdgeGrpParts.gi");
        } else {
            c(n + "PolySurfaceShape.o", n + "PolySoftEdge.ip");
            c(n + "Shape.wm", n + "PolySoftEdge.mp");
        }
    }
    // 13 and 14: render partition and shader list.
    for (char const * list : {"ShadingEngine.pa|:renderPartition.st", "Phong.msg|:defaultShaderList1.s"}) {
        // The bar parts the node suffix from the destination list: for Head the first entry
        // connects HeadShadingEngine.pa to :renderPartition.st.
        std::string const spec(list);
        std::string const suffix = spec.substr(0, spec.find('|')), dst = spec.substr(spec.find('|') + 1);
        for (VffObjectC const & o : base.objects) {
            if (!textured(o))
                continue;
            c(o.name + suffix, dst, true);
            for (std::string const & mn : morphs)
                c(o.name + "_" + mn + suffix, dst, true);
        }
    }
    // 15: render utilities.
    for (VffObjectC const & o : base.objects)
        if (textured(o))
            c(o.name + "Place2dTexture.msg", ":defaultRenderUtilityList1.u", true);
    // 16.
    c("lightLinker1.msg", ":lightList1.ln", true);
    // 17: texture list.
    for (VffObjectC const & o : base.objects)
        if (textured(o))
            c(o.name + "File.msg", ":defaultTextureList1.tx", true);
    // 18: members of the initial shading group.
    for (VffObjectC const & o : base.objects) {
        // A textured visible shape is left out, being a member of its own engine. With two morphs,
        // one textured and one untextured object give 2 + 3 = 5 members, which equals the size m *
        // k + (k - c) = 4 + 1 in writeSceneLists.
        if (textured(o)) {
            for (std::string const & mn : morphs)
                c(o.name + "_" + mn + "Shape.ciog.cog[0]", ":initialShadingGroup.dsm", true);
        } else {
            c(o.name + "Shape.iog", ":initialShadingGroup.dsm", true);
            for (std::string const & mn : morphs)
                c(o.name + "_" + mn + "Shape.iog", ":initialShadingGroup.dsm", true);
        }
    }
    // 19: groups of the initial shading group.
    for (VffObjectC const & o : base.objects)
        if (textured(o))
            for (std::string const & mn : morphs)
                c(o.name + "_" + mn + "ShadeGrpId.msg", ":initialShadingGroup.gn", true);
}

}
