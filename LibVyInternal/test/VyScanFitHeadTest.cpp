// The scan fit on a real scan: the sculpted head of CGAL's sample data (data/meshes/head.off
// of Debian's libcgal-demo, CC0), which the test fixture LibVyInternalCgalHead unpacks into
// the build tree. The test converts it to OBJ, reads it as the program does, places the six
// markers, fits the data directory's scan-fit model and checks the fitted face against the
// scan; it writes the fitted face beside the scan, rendered by the software renderer, to
// test-scratch/LibVyInternal/ScanFitHead.RealScan/fit-beside-scan.png.
#include "VyScanFitTestModel.hpp"
#include "VyTestSupport.hpp"
#include "core/VyOut.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"
#include "mesh/Vy3dMeshObj.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "platform/VyFileSys.hpp"
#include "scanfit/VySsmLpv.hpp"
#include "view3d/Vy3dCamera.hpp"
#include "view3d/VySoftRender.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace Vy;
using Vy::test::pointAtVert;

namespace {
namespace VY_LOCAL {

struct OffMesh
{
    std::vector<Vec3F> verts;
    std::vector<Vec3UI> tris;
};

// The head's OFF file: a header line, counts, vertices, then triangles "3 a b c".
OffMesh readHeadOff(String8 const & path)
{
    std::ifstream ifs(toFsPath(path));
    if (!ifs)
        throw std::runtime_error(path.m_str + " is missing: the ctest fixture LibVyInternalCgalHead unpacks it from "
                                              "Debian's libcgal-demo, which scripts/setup.sh installs");
    std::string magic;
    size_t nv = 0, nf = 0, ne = 0;
    ifs >> magic >> nv >> nf >> ne;
    if (magic != "OFF" || nv == 0 || nf == 0 || nv > 1000000 || nf > 1000000)
        throw std::runtime_error(path.m_str + ": not the expected OFF mesh");
    OffMesh ret;
    ret.verts.resize(nv);
    for (Vec3F & v : ret.verts)
        ifs >> v[0] >> v[1] >> v[2];
    for (size_t f = 0; f < nf; ++f) {
        unsigned n = 0, a = 0, b = 0, c = 0;
        ifs >> n >> a >> b >> c;
        if (n != 3 || a >= nv || b >= nv || c >= nv)
            throw std::runtime_error(path.m_str + ": a facet that is not a triangle of the mesh");
        ret.tris.push_back(Vec3UI(a, b, c));
    }
    if (!ifs)
        throw std::runtime_error(path.m_str + ": truncated");
    return ret;
}

void writeObj(OffMesh const & m, String8 const & path)
{
    std::ofstream ofs(toFsPath(path));
    ofs.precision(9);
    for (Vec3F const & v : m.verts)
        ofs << "v " << v[0] << " " << v[1] << " " << v[2] << "\n";
    for (Vec3UI const & t : m.tris)
        ofs << "f " << t[0] + 1 << " " << t[1] + 1 << " " << t[2] + 1 << "\n";
}

// The six markers at vertices of the head, in the order of scanMarkerNames. The head looks
// along -x with +y up, so the subject's left is +z. The eyes of the sculpture are open: each
// is a hole, a loop of ten boundary edges, and the canthi are the loop's vertices of least
// and largest z. The mouth is closed; its corners are the single vertices where the lip
// line ends, found in a shaded view of the mouth seen from the front. Vertex indices count
// from 0 in the file's order.
struct HeadMarker
{
    uint32_t vert;
    Vec3F pos; // as in the file, to catch a changed mesh
};
std::vector<HeadMarker> const headMarkers{
    {397, Vec3F(-3.835f, 12.504f, -2.939f)}, // ExocanthionR
    {411, Vec3F(-4.109f, 12.591f, -1.169f)}, // EndocanthionR
    {499, Vec3F(-4.121f, 12.591f, 1.126f)},  // EndocanthionL
    {488, Vec3F(-3.866f, 12.504f, 2.898f)},  // ExocanthionL
    {575, Vec3F(-5.476f, 8.457f, -2.087f)},  // MouthCornerR
    {678, Vec3F(-5.498f, 8.457f, 2.029f)},   // MouthCornerL
};

ImgRgba8 sideBySide(std::vector<ImgRgba8> const & imgs)
{
    unsigned w = 0, h = 0;
    for (ImgRgba8 const & i : imgs)
        w += i.width(), h = std::max(h, i.height());
    ImgRgba8 ret(w, h, Rgba8(0, 0, 0, 255));
    unsigned x0 = 0;
    for (ImgRgba8 const & i : imgs) {
        for (unsigned y = 0; y < i.height(); ++y)
            for (unsigned x = 0; x < i.width(); ++x)
                ret.xy(x0 + x, y) = i.xy(x, y);
        x0 += i.width();
    }
    return ret;
}

// The head as the program reads it, with marker k of scanMarkerNames placed at the vertex of
// headMarkers[order[k]].
Mesh headScan(String8 const & dir, std::vector<size_t> const & order)
{
    OffMesh const off = readHeadOff(String8{VY_BUILD_DIR} + "/cgal-data/data/meshes/head.off");
    if (off.verts.size() != 1487u)
        throw std::runtime_error("head.off: not the expected mesh");
    writeObj(off, dir + "head.obj");
    Mesh scan = loadWObj(dir + "head.obj");
    if (scan.surfaces.size() != 1u || scan.surfaces[0].tris.vertInds.size() != 2918u)
        throw std::runtime_error("head.obj: not read as the expected mesh");
    std::vector<String8> const names = scanMarkerNames();
    for (size_t k = 0; k < 6; ++k) {
        HeadMarker const & m = headMarkers.at(order.at(k));
        if (!((scan.verts.at(m.vert) - m.pos).len() < 1e-3f))
            throw std::runtime_error("head.obj: a marker vertex moved");
        scan.surfaces[0].surfPoints.push_back(pointAtVert(scan.surfaces[0].tris, m.vert, names[k]));
    }
    return scan;
}

ScanFit fitLogged(Mesh const & scan)
{
    std::ostringstream log;
    std::vector<OutStreamEntry> const saved = outStreams.swapEntries({OutStreamEntry{&log, 0}});
    ScanFit const fit = fitSsmToScan(scanMarkerNames(), scan);
    outStreams.swapEntries(saved);
    std::cout << log.str() << std::endl;
    return fit;
}

}
}

TEST(ScanFitHead, RealScan)
{
    String8 const dir = testScratchDir("LibVyInternal");
    Mesh const scan = VY_LOCAL::headScan(dir, {0, 1, 2, 3, 4, 5});
    std::vector<String8> const names = scanMarkerNames();
    ScanFit const fit = VY_LOCAL::fitLogged(scan);
    ASSERT_EQ(fit.coeffs.size(), 80u);
    ScanFitVerdict const verdict = judgeScanFit(fit);
    EXPECT_TRUE(verdict.ok) << verdict.text;
    // Reached 1.8 model units, against the verdict's limit of 10.
    EXPECT_LT(scanFitSurfaceError(fit), 3.0);

    // Every fitted vertex (the scan-fit model covers the face only, forehead to chin and
    // cheek to cheek): its distance to the scan, in scan units (the head is 17.4 units tall,
    // chin to crown about 11; the eye corners are 5.8 apart).
    ScanFitModel const & model = *scanFitModel(names);
    std::vector<Vec3D> const fitted = fit.pose.apply(synthShape(model.shape, fit.coeffs));
    ASSERT_EQ(fitted.size(), fit.surfResiduals.size());
    std::vector<double> dists;
    for (Vec3D const & r : fit.surfResiduals)
        dists.push_back(r.len());
    std::sort(dists.begin(), dists.end());
    double sumSq = 0.0;
    for (double d : dists)
        sumSq += d * d;
    double const rms = std::sqrt(sumSq / double(dists.size()));
    double const p95 = dists[dists.size() * 95 / 100], mx = dists.back();
    std::cout << "head scan: " << fitted.size() << " fitted vertices; distance to the scan RMS " << rms << ", 95% "
              << p95 << ", largest " << mx << "; marker error " << scanFitMarkerError(fit) << " model units"
              << std::endl;
    // Reached: RMS 0.076, 95% 0.152, largest 0.374 (the largest over the eyes' holes).
    EXPECT_LT(rms, 0.12);
    EXPECT_LT(p95, 0.25);
    EXPECT_LT(mx, 0.6);

    // The fitted face beside the scan, seen from the front and framed on the fitted face:
    // the scan, the fitted face, then both (where the fitted face lies on the scan the two
    // interleave).
    Mesh face = loadTri(dataDir() + "tools/nrr/ko8kTrmMv.tri");
    ASSERT_EQ(face.verts.size(), fitted.size());
    for (size_t v = 0; v < fitted.size(); ++v)
        face.verts[v] = fitted[v].cast<float>();
    face.markedVerts.clear();
    // The head's facets turn clockwise seen from outside: turned round for the renderer's
    // lighting (the fit does not use the winding).
    Mesh plainScan = scan;
    plainScan.surfaces[0].surfPoints.clear();
    for (Vec3UI & t : plainScan.surfaces[0].tris.vertInds)
        std::swap(t[1], t[2]);
    CameraParams params;
    params.modelBounds = boundsOfMeshes({face}).cast<double>();
    params.pose = Quaternion<double>(std::sqrt(0.5), 0.0, std::sqrt(0.5), 0.0); // -x toward the viewer
    Vec2UI const size(360, 420);
    Camera const cam = params.camera(size);
    SoftRendOptions opts;
    opts.background = RgbaF(40, 40, 60, 255);
    std::vector<ImgRgba8> panels;
    for (std::vector<Mesh> const & meshes : std::vector<std::vector<Mesh>>{{plainScan}, {face}, {plainScan, face}})
        panels.push_back(softRender(size, meshes, cam.modelview, cam.imageMap, opts));
    saveImage(VY_LOCAL::sideBySide(panels), dir + "fit-beside-scan.png");
}

// Markers placed mirrored, the viewer's left for the subject's left (an easy slip: the face
// looks at the viewer). The markers alone cannot tell (the six corners lie nearly in one
// plane: marker error 7.5 model units against 7.2 for the markers as placed), but the fitted
// face is turned backwards into the head, far from the scan's surface (33 model units
// against 1.8): the verdict refuses the fit and says to check the sides. (Only the eyes or
// only the mouth swapped give marker errors of 90 and 50, refused as markers too far apart.)
TEST(ScanFitHead, MirroredMarkersAreRefused)
{
    ScanFit const fit = VY_LOCAL::fitLogged(VY_LOCAL::headScan(testScratchDir("LibVyInternal"), {3, 2, 1, 0, 5, 4}));
    ASSERT_EQ(fit.coeffs.size(), 80u);
    std::cout << "head scan, markers mirrored: marker error " << scanFitMarkerError(fit) << ", surface error "
              << scanFitSurfaceError(fit) << " model units" << std::endl;
    EXPECT_LT(scanFitMarkerError(fit), maxScanFitMarkerError);
    ScanFitVerdict const verdict = judgeScanFit(fit);
    EXPECT_FALSE(verdict.ok);
    EXPECT_EQ(verdict.caption, String8("Unable to find a good match"));
    EXPECT_NE(verdict.text.m_str.find("subject's own right and left"), std::string::npos) << verdict.text;
}
