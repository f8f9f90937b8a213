/*
 * Turns a face coordinate into a Daz Studio morph for a Genesis figure and, when base maps are
 * given, into the matching textures. The shape is synthesised on the fit mesh, and its per-vertex
 * difference from the base mesh becomes the morph's deltas; the eye centres go the same way. The
 * face map is made before the body maps, because it yields the colour shift they take. Both target
 * folders first get the spelling already on disk under the content directory. The progress
 * callback is asked between the texture steps, and true ends the export with the files written so
 * far left in place.
 */
#include "daz/VyApplyDaz.hpp"

#include "core/VyException.hpp"
#include "daz/VyDazColourMaps.hpp"
#include "daz/VyDsfMorph.hpp"
#include "face/Vy3Sam.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "platform/VyFileSys.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace Vy {

namespace {
namespace VY_LOCAL {

std::string lowerAscii(std::string s)
{
    // The cast is needed because tolower is undefined for negative values, which bytes of
    // non-ASCII UTF-8 have where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(std::tolower((unsigned char)c)); });
    return s;
}

String8 sexLetter(bool female) { return female ? "F" : "M"; }

}
}

String8 dazTextureFolder(DazGenesisVer ver, bool female, String8 const & group, String8 const & name)
{
    String8 folder = "Runtime/Textures/Veyrane/Genesis" + toStr(ver) + VY_LOCAL::sexLetter(female) + "/";
    // The group's leading character, a slash as in "/Veyrane", is dropped. The size check keeps
    // substr(1) from throwing on an empty group and a lone "/" from adding an empty folder.
    if (group != dazDefaultGroup && group.size() > 1)
        folder += String8(group.as_utf8().substr(1)) + "/";
    return folder + name + "/";
}

// Replaces each folder name of rel by its spelling on disk, so that a case-sensitive file system
// gets no second folder differing only in case. With "DAZ 3D" present, "daz 3d/New" becomes "DAZ
// 3D/New/"; names not found stay as given.
String8 dazCanonicalFolder(String8 const & contentDir, String8 const & rel)
{
    namespace fs = std::filesystem;
    String8 result;
    String8 walked = contentDir;
    std::string piece;
    // The added slash closes the last name; empty names from doubled slashes are skipped.
    for (char c : rel.as_utf8() + "/") {
        if (c != '/') {
            piece += c;
            continue;
        }
        if (piece.empty())
            continue;
        // The listing's spelling: an exact match first, else one that differs in case.
        String8 chosen = piece;
        bool exact = false;
        std::error_code ec;
        // A folder that does not exist sets ec and ends the loop at once, leaving the given
        // spelling.
        for (fs::directory_iterator it(toFsPath(walked), ec), end; !ec && !exact && it != end; it.increment(ec)) {
            std::u8string const u8 = it->path().filename().u8string();
            std::string const entry(u8.begin(), u8.end());
            std::error_code dirEc;
            if (!it->is_directory(dirEc))
                continue;
            if (entry == piece)
                exact = true;
            if (exact || VY_LOCAL::lowerAscii(entry) == VY_LOCAL::lowerAscii(piece))
                chosen = entry;
        }
        result += chosen + "/";
        // The next level is listed under the spelling found, not the one asked for.
        walked += chosen + "/";
        piece.clear();
    }
    return result;
}

void exportDazGenesis(DazGenesisVer ver, bool female, String8 const & contentDir, Sam3Coord const & coord,
                      std::vector<uint8_t> const & detail, bool sphericalEyes, String8 const & group,
                      String8 const & name, std::vector<String8> const & baseMaps, DazProgress const & progress)
{
    String8 const figureDir = dazFigureDir(ver, female);
    String8 const parentFile = "/" + figureDir + dazFigureFileBase(ver, female) + ".dsf#";
    String8 const fitDir = dataDir() + "tavrin/daz/Genesis" + toStr(ver) + VY_LOCAL::sexLetter(female) + "/";

    Mesh const baseMesh = loadTri(fitDir + "allVerts_eyeSurfs.tri");
    Mesh const fitMesh = loadTri(fitDir + "fit_allVerts_eyeSurfs.tri");
    // Vertices are matched by index alone, so both meshes need the same count and order.
    VY_ASSERT_M(baseMesh.verts.size() == fitMesh.verts.size(), "Daz base and fit meshes differ in vertex count");
    Ssm3 const ssm(fitMesh.verts, fitDir + (sphericalEyes ? "fit_allVerts.egm" : "fit_allVerts_eyeSurfs.egm"));
    std::vector<Vec3F> face;
    ssm.synthVerts(coord, face);

    std::vector<Vec3F> const eyeBase = loadTri(fitDir + "eyeCentres.tri").verts;
    Ssm3 const eyeModel = loadSsm3(fitDir + "fit_eyeCentres");
    std::vector<Vec3F> eyes;
    eyeModel.synthVerts(coord, eyes);
    VY_ASSERT_M(eyes.size() == eyeBase.size(), "Daz eye-centre files differ in vertex count");
    VY_ASSERT_M(eyes.size() >= 2, "Daz eye-centre files hold fewer than two eyes");
    Vec3F const eyeOffsets[2] = {eyes[0] - eyeBase[0], eyes[1] - eyeBase[1]};

    std::vector<DsfDelta> deltas;
    for (size_t i = 0; i < face.size(); ++i) {
        Vec3F const d = face[i] - baseMesh.verts[i];
        // Squared in double, since a float square of 1e-30 would underflow to zero and drop a
        // vertex that moved.
        double const sq = double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2];
        if (sq > 0)
            deltas.push_back({uint32_t(i), d});
    }
    String8 const morphDir = dazCanonicalFolder(contentDir, figureDir + "Morphs/Veyrane/");
    createPath(contentDir + morphDir);
    saveDsfMorph(contentDir, morphDir, name, parentFile, dazFigureNode(ver, female), face.size(), deltas, group,
                 eyeOffsets);

    if (baseMaps.empty())
        return;
    if (progress(true))
        return;
    std::vector<String8> const parts = dazBodyParts(ver);
    VY_ASSERT_M(baseMaps.size() == parts.size() + 1, "Daz base-map list of the wrong length");
    String8 const texDir = contentDir + dazCanonicalFolder(contentDir, dazTextureFolder(ver, female, group, name));
    createPath(texDir);
    String8 const prefix = texDir + name + "_";
    Vec3D const shift = createFaceMap(fitDir + "tex_face", baseMaps[0], prefix + "face", coord, detail, Vec3D(1, 1, 1));
    if (progress(true))
        return;
    createFaceMapSimple(fitDir + "tex_eyes", prefix + "eyes", coord, detail, dazJpegFormat);
    for (size_t k = 0; k < parts.size(); ++k) {
        if (progress(true))
            return;
        // Offset by one because baseMaps[0] is the face map.
        exportDazBodyMaps(baseMaps[k + 1], shift, prefix + parts[k], dazJpegFormat);
    }
}

}
