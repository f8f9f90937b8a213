/*
 * Walks a finished data folder file by file and throws at the first broken constraint, naming the
 * file; a silent return means that the checks passed. checkDataDir loads the face mesh and builds
 * its vertex mirror map first, because the tests of the UVs, the shape modes and the scan-fit
 * model index by them. The colour files, controls, detail library and mean face follow, each
 * tested raw or decoded and, where a loader class exists, through that class too. Helpers rely on
 * counts and indices that earlier checks have established, so the order of the calls matters.
 */
#include "VyDgCheck.hpp"

#include "VyDgMesh.hpp"
#include "VyDgPhotoFit.hpp"
#include "VyDgScanModel.hpp"

#include "core/VyException.hpp"
#include "face/VanControls.hpp"
#include "face/Vy3Egm.hpp"
#include "face/Vy3Egt.hpp"
#include "face/Vy3Face.hpp"
#include "face/Vy3Sam.hpp"
#include "face/Vy3Scm.hpp"
#include "face/Vy3Vim.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "platform/VyFileSys.hpp"

#include <dlib/image_processing/shape_predictor.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string_view>

namespace Vy {

namespace {
namespace VY_LOCAL {

using V3 = Eigen::Vector3d;

// 'what' is a view so that checks inside per-texel loops allocate nothing unless they fail.
void require(bool ok, std::string const & file, std::string_view what)
{
    // Must not return when ok is false: callers go on to index and divide on the strength of the
    // condition they have just passed here.
    if (!ok)
        throwVyException("Generated data check failed: " + std::string(what), file);
}

V3 d3(Vec3F const & v) { return V3(v[0], v[1], v[2]); }

// Vertex mirror map of raw-frame vertices (display x -> -x); -1 where none matches.
std::vector<int> mirrorOf(std::vector<Vec3F> const & raw)
{
    std::vector<V3> disp;
    for (auto const & v : raw)
        disp.push_back(rawToDisplay(d3(v)));
    // Candidates by height: a mirror partner has the same y.
    std::vector<std::pair<double, size_t>> byY;
    // Pairs sort by height first and by vertex index second, so vertices of equal height stay in a
    // repeatable order.
    for (size_t i = 0; i < disp.size(); ++i)
        byY.emplace_back(disp[i].y(), i);
    // The binary search below needs this order.
    std::sort(byY.begin(), byY.end());
    // Starts at -1 and keeps it where no partner turns up; callers must reject such entries before
    // they use the map as indices.
    std::vector<int> m(disp.size(), -1);
    for (size_t i = 0; i < disp.size(); ++i) {
        // A vertex on the middle plane has x = 0, so it can be its own partner.
        V3 want(-disp[i].x(), disp[i].y(), disp[i].z());
        // Index 0 is the smallest second member, so the search also lands on entries whose height
        // equals the lower bound exactly.
        auto it = std::lower_bound(byY.begin(), byY.end(), std::make_pair(want.y() - 1e-4, size_t(0)));
        // The height window cannot miss a partner: a squared distance below 1e-8 means a distance
        // below 1e-4, hence a height difference below 1e-4 as well.
        for (; it != byY.end() && it->first <= want.y() + 1e-4; ++it)
            if ((disp[it->second] - want).squaredNorm() < 1e-8) {
                m[i] = int(it->second);
                break;
            }
    }
    return m;
}

// Each mode has an effect and is (anti)symmetric; with 'orthogonal', the modes are
// mutually orthogonal too.
void checkModes(std::vector<SsmMode> const & modes, std::vector<int> const & mirror, double sign,
                std::string const & file, bool orthogonal = true)
{
    std::vector<std::vector<V3>> disp;
    // Modes hold offsets, but rawToDisplay converts positions. Subtracting the image of zero
    // removes any shift of the origin and leaves the offset in display axes.
    V3 const origin = rawToDisplay(V3::Zero());
    for (auto const & mode : modes) {
        std::vector<V3> d;
        d.reserve(mode.size());
        double rms = 0;
        for (auto const & o : mode) {
            d.push_back(rawToDisplay(d3(o)) - origin);
            rms += d.back().squaredNorm();
        }
        // Root mean square offset per vertex. A mode without vertices gives 0/0, which is NaN and
        // fails the comparison below, so it is rejected too.
        rms = std::sqrt(rms / double(d.size()));
        require(rms > 1e-4, file, "a mode without effect");
        double err = 0;
        for (size_t i = 0; i < d.size(); ++i) {
            // Needs a mirror map without -1 and with an entry for each vertex of the mode; both
            // callers test the map first.
            V3 q = d[size_t(mirror[i])];
            // The partner's offset with x flipped must equal this one times sign. For an offset of
            // (0.2, 0.1, 0), a symmetric mode needs (-0.2, 0.1, 0) at the partner and an
            // antisymmetric one (0.2, -0.1, 0).
            err = std::max(err, (d[i] - sign * V3(-q.x(), q.y(), q.z())).norm());
        }
        // The worst vertex is held against the mode's average size: with an rms of 0.5 it may be
        // off by 0.0051. The constant term leaves room for rounding in weak modes.
        require(err<0.01 * rms + 1e-4, file, sign> 0 ? "a symmetric mode is not mirror-symmetric"
                                                     : "an asymmetric mode is not antisymmetric");
        disp.push_back(d);
    }
    // Orthogonality depends on the vertices summed over, so modes that are orthogonal on the face
    // model need not be so on the scan-fit mesh, whose vertices differ.
    if (!orthogonal)
        return;
    for (size_t a = 0; a < disp.size(); ++a)
        for (size_t b = 0; b < a; ++b) {
            double ab = 0, aa = 0, bb = 0;
            for (size_t i = 0; i < disp[a].size(); ++i) {
                ab += disp[a][i].dot(disp[b][i]);
                aa += disp[a][i].squaredNorm();
                bb += disp[b][i].squaredNorm();
            }
            // Bounds the cosine of the angle between the two modes, so their sizes do not matter:
            // with aa = 4 and bb = 9, ab must stay below 0.06. The product is not 0, since both
            // modes passed the rms test.
            require(std::abs(ab) < 0.01 * std::sqrt(aa * bb), file, "modes are not orthogonal");
        }
}

// The scan-fit model: loads as the scan fit loads it (the mesh's vertices with the EGM
// beside it), carries the face model's 50/30 modes (same offsets where it shares a
// position with ko.tri), and marks the six scan markers where their names say.
void checkScanModel(std::string const & dir, Mesh const & ko, std::vector<SsmMode> const & koSymm,
                    std::vector<SsmMode> const & koAsym)
{
    std::string const tri = dir + "tools/nrr/ko8kTrmMv.tri", egm = dir + "tools/nrr/ko8kTrmMv.egm";
    Mesh mesh = loadTri(tri);
    require(mesh.verts.size() > 6000 && mesh.verts.size() < 10000 && mesh.targetMorphs.empty(), tri,
            "about 8,000 vertices and no target morphs");
    Ssm3 const ssm(mesh.verts, egm);
    require(ssm.symmModes.size() == 50 && ssm.asymModes.size() == 30, egm,
            "must have the face model's 50 symmetric and 30 asymmetric modes");
    std::vector<int> const mirror = mirrorOf(mesh.verts);
    // Must precede checkModes, which uses the entries as indices without testing them.
    for (int m : mirror)
        require(m >= 0, tri, "mesh is not mirror-symmetric");
    checkModes(ssm.symmModes, mirror, 1, egm, false);
    checkModes(ssm.asymModes, mirror, -1, egm, false);

    // Shared positions: the same offsets for every mode (within the EGM quantisation).
    std::map<std::array<long, 3>, size_t> koAt;
    // Rounds to thousandths of a raw unit so that float positions can serve as exact map keys:
    // 12.3456 becomes 12346. Positions match when all three rounded coordinates agree.
    auto key = [](Vec3F const & v) {
        return std::array<long, 3>{std::lround(v[0] * 1000), std::lround(v[1] * 1000), std::lround(v[2] * 1000)};
    };
    // Where several vertices share a key, the last one's index stays in the map.
    for (size_t i = 0; i < ko.verts.size(); ++i)
        koAt[key(ko.verts[i])] = i;
    size_t shared = 0;
    // Compares raw-frame offsets, so no conversion is needed. It indexes b by the mode numbers of
    // a, which holds because both models have been found to have 50 and 30 modes before this runs.
    auto compare = [&](std::vector<SsmMode> const & a, std::vector<SsmMode> const & b) {
        for (size_t m = 0; m < a.size(); ++m) {
            double maxAbs = 0;
            // The largest coordinate of the face model's mode sets the tolerance: with a maximum
            // of 2, offsets may differ by 0.002.
            for (auto const & o : b[m])
                maxAbs = std::max({maxAbs, double(std::abs(o[0])), double(std::abs(o[1])), double(std::abs(o[2]))});
            for (size_t i = 0; i < mesh.verts.size(); ++i) {
                auto it = koAt.find(key(mesh.verts[i]));
                if (it == koAt.end())
                    continue;
                V3 d = d3(a[m][i]) - d3(b[m][it->second]);
                require(d.cwiseAbs().maxCoeff() <= 1e-3 * maxAbs, egm,
                        "a mode differs from the face model's at a shared position");
            }
        }
    };
    for (size_t i = 0; i < mesh.verts.size(); ++i)
        shared += koAt.count(key(mesh.verts[i]));
    // compare skips positions that the face model lacks, so without this floor a mesh sharing
    // nothing would pass it untested.
    require(shared > 1500, tri, "too few positions shared with the face model");
    compare(ssm.symmModes, koSymm);
    compare(ssm.asymModes, koAsym);

    // Markers: exactly the scan-marker names in order, at the face model's eye and mouth
    // corners, right ones on the subject's right (-X on display), outer corners outside
    // the inner ones, mouth corners below the eyes.
    auto const & names = scanMarkerLabels();
    require(mesh.markedVerts.size() == names.size(), tri, "must mark exactly the six scan markers");
    Surf const & ks = ko.surfaces[0];
    std::vector<V3> at;
    for (size_t k = 0; k < names.size(); ++k) {
        MarkedVert const & mv = mesh.markedVerts[k];
        // Also bounds the index before the next statement reads the vertex.
        require(mv.label.as_utf8() == names[k].first && mv.idx < mesh.verts.size(), tri,
                "marker " + std::to_string(k) + " must be " + names[k].first);
        at.push_back(rawToDisplay(d3(mesh.verts[mv.idx])));
        // The second name of each pair is the face model's surface point label; its position is
        // taken on ko.tri and converted to the display frame.
        V3 want = rawToDisplay(d3(ks.surfPointPos(ko.verts, findSurfPoint(ks.surfPoints, names[k].second, true))));
        require((at.back() - want).norm() < 1e-3, tri,
                names[k].first + " is not at the face model's " + names[k].second);
        bool const right = names[k].first.back() == 'R';
        require(right ? at.back().x() < -0.5 : at.back().x() > 0.5, tri, names[k].first + " is on the wrong side");
    }
    // Markers 0 and 3 are the outer eye corners, 1 and 2 the inner ones, 4 and 5 the mouth
    // corners; a change to the order of scanMarkerLabels must be followed here.
    require(std::abs(at[0].x()) > std::abs(at[1].x()) && std::abs(at[3].x()) > std::abs(at[2].x()), tri,
            "the outer eye corners are not outside the inner ones");
    // Even the higher mouth corner must lie at least 2 display units below the lowest eye corner.
    require(std::max(at[4].y(), at[5].y()) < std::min({at[0].y(), at[1].y(), at[2].y(), at[3].y()}) - 2, tri,
            "the mouth corners are not well below the eye corners");
}

// The localizer: a 68-point shape predictor that dlib reads.
void checkLocalizer(std::string const & path)
{
    dlib::shape_predictor sp;
    try {
        dlib::deserialize(path) >> sp;
    }
    catch (std::exception const & e) {
        // Turns dlib's own exception into the same failure as the other checks, so that the report
        // names the file.
        require(false, path, std::string("dlib cannot read it: ") + e.what());
    }
    require(sp.num_parts() == 68, path, "not a 68-point shape predictor");
}

// x & (x - 1) clears the lowest set bit, so a power of two leaves 0: 256 & 255 is 0, but 384 & 383
// is 256. Zero is excluded separately.
bool isPow2(unsigned x) { return x && !(x & (x - 1)); }

}
}

void checkDataDir(std::string const & dir)
{
    VY_LOCAL::require(pathExists(dir + "_veyrane_data_dir.flag"), dir + "_veyrane_data_dir.flag", "missing");

    // The face model mesh.
    std::string const tri = dir + "photofit/ko.tri";
    // The model load further down is given just the base name photofit/ko, so a mesh or image with
    // that stem and another extension could make it unclear which file is meant.
    for (char const * sib : {"ko.vymesh", "ko.wobj", "ko.obj", "ko.png", "ko.jpg", "ko.jpeg", "ko.tga"})
        VY_LOCAL::require(!pathExists(dir + "photofit/" + sib), dir + "photofit/" + sib,
                          "must not exist beside ko.tri");
    Mesh mesh = loadTri(tri);
    VY_LOCAL::require(!mesh.verts.empty() && mesh.surfaces.size() == 1, tri, "one surface with vertices");
    Surf const & s = mesh.surfaces[0];
    VY_LOCAL::require(s.quads.empty() && !s.tris.empty() && s.tris.hasUvs(), tri, "UV-mapped triangles only");
    s.validate(uint32_t(mesh.verts.size()), uint32_t(mesh.uvs.size()));
    // On the 256-texel maps these bounds are 0.512 and 255.488 texels, just inside the centres of
    // the first and last texel (0.5 and 255.5), so bilinear sampling needs no texel beyond the
    // border.
    for (auto const & uv : mesh.uvs)
        VY_LOCAL::require(uv[0] >= 0.002f && uv[0] < 0.998f && uv[1] >= 0.002f && uv[1] < 0.998f, tri,
                          "UV outside [0.002, 0.998)");
    std::set<std::string> labels;
    for (auto const & sp : s.surfPoints)
        labels.insert(sp.label.as_utf8());
    for (auto const & n : bootNames())
        VY_LOCAL::require(labels.count(n) == 1, tri, "no surface point labelled " + n);
    // With every boot-point name already found, equal counts mean that the labels hold nothing
    // else. The set counts a repeated label once.
    VY_LOCAL::require(labels.size() == bootNames().size(), tri, "a surface point label outside the boot-point names");
    std::vector<int> const mirror = VY_LOCAL::mirrorOf(mesh.verts);
    for (size_t i = 0; i < mirror.size(); ++i) {
        VY_LOCAL::require(mirror[i] >= 0, tri, "mesh is not mirror-symmetric");
        // Reads UV i as that of vertex i, so the mesh must keep its UVs in vertex order. Partners
        // have u adding up to 1, as 0.3 and 0.7, and the same v.
        Vec2F a = mesh.uvs[i], b = mesh.uvs[size_t(mirror[i])];
        VY_LOCAL::require(std::abs(a[0] + b[0] - 1) < 1e-5 && std::abs(a[1] - b[1]) < 1e-5, tri,
                          "UVs are not mirror-symmetric");
    }
    // The display-frame scale: pupils to chin bottom about 7.5 units, origin in depth
    // within 6 units of every point.
    auto lp = [&](char const * n) {
        return rawToDisplay(VY_LOCAL::d3(s.surfPointPos(mesh.verts, findSurfPoint(s.surfPoints, n, true))));
    };
    // The mean height of the two pupils less that of the chin; the accepted range is 6.375 to
    // 8.625.
    double h = 0.5 * (lp("EYE_LEFT_CENTRE").y() + lp("EYE_RIGHT_CENTRE").y()) - lp("CHIN_LOWER").y();
    VY_LOCAL::require(h > 7.5 * 0.85 && h < 7.5 * 1.15, tri, "pupils-to-chin height outside 7.5 +-15% display units");
    for (auto const & v : mesh.verts)
        VY_LOCAL::require(std::abs(rawToDisplay(VY_LOCAL::d3(v)).z()) < 6, tri,
                          "a vertex more than 6 display units deep from the origin");
    // Mirror symmetry cannot tell left from right, so a mesh with swapped labels would pass the
    // checks above and fail here.
    VY_LOCAL::require(lp("EYE_LEFT_OUTER").x() > 0 && lp("MOUTH_LEFT").x() > 0 && lp("CHEEKBONE_LEFT").x() > 0, tri,
                      "left labels must be on the subject's left (+X)");

    // Shape modes.
    std::string const egmPath = dir + "photofit/ko.egm";
    std::vector<SsmMode> symm, asym;
    uint32_t v = loadEgm(egmPath, symm, asym);
    VY_LOCAL::require(v == mesh.allVerts().size(), egmPath, "vertex count differs from ko.tri");
    VY_LOCAL::require(symm.size() == 50 && asym.size() == 30, egmPath,
                      "must have 50 symmetric and 30 asymmetric modes");
    // A second read, in stored form: the decoded modes above carry offsets without their scales.
    EgmFile egm = readEgmFile(egmPath);
    for (auto const & list : {egm.symm, egm.asym})
        for (auto const & mq : list)
            VY_LOCAL::require(mq.scale != 0, egmPath, "a mode scale is 0");
    VY_LOCAL::checkModes(symm, mirror, 1, egmPath);
    VY_LOCAL::checkModes(asym, mirror, -1, egmPath);
    VY_LOCAL::checkScanModel(dir, mesh, symm, asym);

    // Colour: the base map, the modes, the warp map; and the model as the program loads it.
    std::string const bmp = dir + "photofit/ko.bmp";
    std::vector<uint8_t> bmpBytes = loadRaw(bmp);
    // The size test comes first so that the header bytes can be indexed. A BMP has 54 bytes of
    // headers before 24-bit pixels, and byte 28 is the low byte of the bits per pixel.
    VY_LOCAL::require(bmpBytes.size() > 54 && bmpBytes[0] == 'B' && bmpBytes[1] == 'M' && bmpBytes[28] == 24, bmp,
                      "not a 24-bit BMP");
    ImgRgba8 base = loadImage(bmp);
    VY_LOCAL::require(base.width() == 256 && base.height() == 256, bmp, "must be 256 x 256");
    std::string const egtPath = dir + "photofit/ko.egt";
    EgtModes egt = loadEgt(egtPath);
    VY_LOCAL::require(egt.dims[0] == 256 && egt.dims[1] == 256 && egt.symm.size() == 50 && egt.asym.empty(), egtPath,
                      "must be 256 x 256 with 50 symmetric and no asymmetric modes");
    for (auto const & mode : egt.symm) {
        VY_LOCAL::require(mode.scale != 0, egtPath, "a mode scale is 0");
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x) {
                Vec3SC a = mode.image.xy(x, y);
                // Exact equality works because the stored values are whole numbers, not floats.
                VY_LOCAL::require(a == mode.image.xy(255 - x, y), egtPath, "a colour mode is not mirror-symmetric");
                // The region mirrors onto itself, since columns 32 and 223 add up to 255, so it
                // agrees with the symmetry test above.
                bool inside = y >= 39 && y <= 229 && x >= 32 && x <= 223;
                VY_LOCAL::require(inside || a == Vec3SC(int8_t(0)), egtPath,
                                  "a colour mode is not zero outside its region");
            }
    }
    std::string const vimPath = dir + "photofit/ko.vim";
    Img<Vec2F> vim = loadVim(vimPath);
    VY_LOCAL::require(vim.width() == 256 && vim.height() == 256, vimPath, "must be 256 x 256");
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x) {
            Vec2F e = vim.xy(x, y);
            // v runs against the rows: texel (0, 0) must hold about (0.00195, 0.99805), its own
            // centre with v counted from the bottom.
            VY_LOCAL::require(std::abs(e[0] - (x + 0.5f) / 256) < 1e-6f &&
                                  std::abs(e[1] - (1 - (y + 0.5f) / 256)) < 1e-6f,
                              vimPath, "not the identity");
        }
    Sam3 sam = loadSam3(dir + "photofit/ko");
    VY_LOCAL::require(sam.scms.size() == 1 && sam.scms[0].modes.size() == 50 && !sam.scms[0].vim.empty(), egtPath,
                      "the program's model load did not find the colour model");
    Face3 face;
    // Builds the face of a default Face3; the result is not examined, so this step fails through
    // an exception alone.
    sam.synthFace(face);

    // Controls.
    std::string const ctlPath = dir + "main/ko.ctl";
    std::vector<uint8_t> ctlBytes = loadRaw(ctlPath);
    VY_LOCAL::require(ctlBytes.size() > 8 && std::string(ctlBytes.begin(), ctlBytes.begin() + 8) == "VRCTL001", ctlPath,
                      "magic must be VRCTL001");
    Sam3Controls ctl(ctlPath);
    // The first three sizes repeat the mode counts required of ko.egm and ko.egt; change them
    // together.
    VY_LOCAL::require(ctl.dims == std::array<uint32_t, 4>{50, 30, 50, 0}, ctlPath, "dims must be 50, 30, 50, 0");
    for (auto const & list : ctl.linear)
        for (auto const & lc : list) {
            double n = 0;
            for (float c : lc.coeffs.data)
                n += double(c) * c;
            // Coefficients (0.6, 0.8, 0, ...) pass, as 0.36 + 0.64 = 1. The squares are summed in
            // double to keep rounding well below the tolerance.
            VY_LOCAL::require(std::abs(std::sqrt(n) - 1) < 1e-4 && !lc.label.empty(), ctlPath,
                              "a linear control is not unit length");
        }
    // The loop above accepts an empty list, so emptiness needs its own test.
    VY_LOCAL::require(!ctl.linear[0].empty() && !ctl.linear[1].empty() && !ctl.linear[2].empty(), ctlPath,
                      "empty control pages");
    Sam3Coord mean;
    VY_LOCAL::require(std::abs(ctl.age(mean) - 40) < 0.5 && std::abs(ctl.gender(mean)) < 0.05, ctlPath,
                      "the mean face must be 40 years old and of gender 0");
    // Typical faces of the prior: caricature and asymmetry about 1; typical male and
    // female faces at gender -1 and +1; race morphs -1 at "None" and +1 at the group mean.
    std::mt19937 rng(11);
    // The engine's fixed seed repeats the same 400 faces on each run with the same standard
    // library, so the averages cannot fail by chance on one run and pass on the next.
    std::normal_distribution<float> nd;
    double car = 0, asy = 0, ages = 0;
    int const n = 400;
    for (int i = 0; i < n; ++i) {
        Sam3Coord c;
        // Draws each coordinate of the first three parts with mean 0 and standard deviation 1; the
        // fourth part has size 0 in these controls.
        for (size_t p = 0; p < 3; ++p)
            for (auto & x : c.part(p))
                x = nd(rng);
        car += ctl.caricature(c, 0, VanTypeE::shape);
        asy += ctl.asymmetry(c);
        ages += std::pow(ctl.age(c) - 40, 2);
    }
    VY_LOCAL::require(std::abs(car / n - 1) < 0.1 && std::abs(asy / n - 1) < 0.1, ctlPath,
                      "caricature or asymmetry of typical faces not about 1");
    // The root mean square distance from 40, the age required of the mean face, not from the
    // sample's own average.
    VY_LOCAL::require(std::sqrt(ages / n) > 5 && std::sqrt(ages / n) < 20, ctlPath,
                      "age spread of typical faces not about 12 years");
    for (uint32_t g = 0; g < 2; ++g) {
        Sam3Coord c;
        // The distribution's first mean goes to part 0 and its second to part 2; part 1, the
        // asymmetric shape, stays as in a default face.
        c.part(0) = ctl.van.genderDists[g].mean[0].data;
        c.part(2) = ctl.van.genderDists[g].mean[1].data;
        VY_LOCAL::require(std::abs(ctl.gender(c) - (g == 0 ? -1.0f : 1.0f)) < 0.01f, ctlPath,
                          "typical male or female not at gender -1 or +1");
    }
    for (uint32_t r = 1; r < 5; ++r) {
        Sam3Coord c;
        c.part(0) = ctl.van.raceDists[r].mean[0].data;
        c.part(2) = ctl.van.raceDists[r].mean[1].data;
        VY_LOCAL::require(std::abs(ctl.van.raceMorph(0, r, c, 2) - 1) < 1e-3 &&
                              std::abs(ctl.van.raceMorph(0, r, Sam3Coord(), 2) + 1) < 1e-3,
                          ctlPath, "race morph not -1 at None and +1 at the group mean");
    }

    // Detail library.
    std::string const detail = dir + "main/detail/";
    // Counted because a loop over an empty folder would pass without testing anything. A missing
    // folder makes the iterator itself throw.
    size_t cats = 0;
    for (auto const & e : std::filesystem::directory_iterator(detail)) {
        VY_LOCAL::require(e.is_directory(), e.path().string(), "only category folders belong in main/detail");
        ++cats;
        size_t images = 0;
        for (auto const & f : std::filesystem::directory_iterator(e.path())) {
            std::string name = f.path().filename().string();
            VY_LOCAL::require(name[0] != '.', f.path().string(), "stray file");
            // Every file is decoded, so anything that is not an image fails here.
            ImgRgba8 img = loadImage(f.path().string());
            std::string stem = f.path().stem().string();
            // The length test keeps the start of substr from wrapping below zero, and a file named
            // just "_thumb" counts as a detail image.
            if (stem.size() > 6 && stem.substr(stem.size() - 6) == "_thumb")
                VY_LOCAL::require(img.width() == 150 && img.height() == 150, f.path().string(),
                                  "thumbnail must be 150 x 150");
            else {
                // Thumbnails are left out of the count, so a category holding nothing else is
                // reported as empty.
                ++images;
                VY_LOCAL::require(img.width() == img.height() && VY_LOCAL::isPow2(img.width()) && img.width() >= 256 &&
                                      img.width() <= 2048,
                                  f.path().string(),
                                  "detail image must be square with a power-of-two side of 256 to 2048");
                // The thumbnail is a JPEG whatever the image's own format: spots.png needs
                // spots_thumb.jpg.
                VY_LOCAL::require(pathExists(e.path().string() + "/" + stem + "_thumb.jpg"), f.path().string(),
                                  "no thumbnail");
            }
        }
        VY_LOCAL::require(images > 0, e.path().string(), "an empty category");
    }
    VY_LOCAL::require(cats > 0, detail, "no category");

    std::string const skinPath = dir + "main/InternalBaseFaceSkinSample.png";
    ImgRgba8 skin = loadImage(skinPath);
    size_t on = 0;
    // Only the red channel decides whether a texel counts as marked.
    for (auto const & p : skin.m_data)
        on += p.r() > 0;
    VY_LOCAL::require(on > 1000, skinPath, "too little skin marked");

    std::string const vy = dir + "gui/default.vy";
    VY_LOCAL::require(loadRaw(vy).size() == 300, vy, "the mean face must be a 300-byte file");
    Face3 def(vy);
    // The size alone would not show that the contents are right, so the loaded face must equal a
    // default coordinate and carry no detail.
    VY_LOCAL::require(def.coord == Sam3Coord() && def.detail.empty(), vy, "not the mean face");

    checkPhotoFitExtras(dir);
    VY_LOCAL::checkLocalizer(dir + "photofit/localizer");
}

}
