/*
 * Builds the whole model from the sources and writes it out as the data folder. makeDgModel runs
 * the stages in order of dependence, and writeDgModel then converts the double-precision results
 * to the program's own float types and saves them through its writers. Geometry is kept in the
 * display frame until the moment of writing, where positions and offsets are moved to the raw
 * frame by separate conversions. The detail textures are not part of the model: they are generated
 * from the mesh and fixed random seeds during writing.
 */
#include "VyDgWrite.hpp"

#include "core/VyException.hpp"
#include "face/VanControls.hpp"
#include "face/Vy3Egm.hpp"
#include "face/Vy3Egt.hpp"
#include "face/Vy3Face.hpp"
#include "face/Vy3Vim.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshTri.hpp"

#include <cmath>
#include <random>

namespace Vy {

namespace {
namespace VY_LOCAL {

using V3 = Eigen::Vector3d;

Vec3F f3(V3 const & v) { return Vec3F(float(v.x()), float(v.y()), float(v.z())); }

MatV<float> row(Eigen::VectorXd const & v)
{
    std::vector<float> e(size_t(v.size()));
    for (Eigen::Index i = 0; i < v.size(); ++i)
        e[size_t(i)] = float(v[i]);
    return MatV<float>(1, uint32_t(v.size()), e);
}

// A vector has the same element order as a row or a column, so the data of row() is reused with
// the dimensions swapped.
MatV<float> col(Eigen::VectorXd const & v)
{
    MatV<float> r = row(v);
    return MatV<float>(uint32_t(v.size()), 1, r.data);
}

MatV<float> mat(Eigen::MatrixXd const & m)
{
    // Copied element by element in row order, because Eigen stores a MatrixXd by columns by
    // default and a raw copy would transpose it.
    std::vector<float> e;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            e.push_back(float(m(r, c)));
    return MatV<float>(uint32_t(m.rows()), uint32_t(m.cols()), e);
}

void writeMesh(DgFaceMesh const & fm, std::string const & path)
{
    DgMesh const & f = fm.fine;
    Mesh mesh;
    for (auto const & p : f.pos)
        mesh.verts.push_back(f3(displayToRaw(p)));
    for (auto const & uv : f.uv)
        mesh.uvs.emplace_back(float(uv.x()), float(uv.y()));
    Surf s;
    for (auto const & t : f.tris) {
        Vec3UI v{unsigned(t[0]), unsigned(t[1]), unsigned(t[2])};
        // The mesh has one UV per vertex, so the same index triple serves both lists; this holds
        // only while positions and UVs stay parallel.
        s.tris.vertInds.push_back(v);
        s.tris.uvInds.push_back(v);
    }
    for (auto const & l : fm.labels)
        s.surfPoints.push_back(
            SurfPoint{uint32_t(l.tri), Vec3F(float(l.weights[0]), float(l.weights[1]), float(l.weights[2])), l.label});
    mesh.surfaces.push_back(s);
    saveTri(path, mesh);
}

std::vector<SsmMode> rawModes(std::vector<DgField> const & modes)
{
    std::vector<SsmMode> r;
    for (auto const & m : modes) {
        SsmMode s;
        // Modes are differences between positions, so they go through the offset conversion and
        // not the one used for points. Their order must stay that of the mesh vertices.
        for (auto const & d : m)
            s.push_back(f3(displayToRawOffset(d)));
        r.push_back(s);
    }
    return r;
}

// The scan-fit model: vertices in the raw frame, facets without UVs, the scan markers as
// marked vertices; its modes in the EGM beside it.
void writeScanModel(DgScanModel const & s, std::string const & dir)
{
    // The folder has to exist before the two saves below.
    createPath(dir);
    Mesh mesh;
    for (auto const & p : s.pos)
        mesh.verts.push_back(f3(displayToRaw(p)));
    Surf surf;
    for (auto const & t : s.tris)
        surf.tris.vertInds.push_back(Vec3UI{unsigned(t[0]), unsigned(t[1]), unsigned(t[2])});
    mesh.surfaces.push_back(surf);
    for (auto const & [name, v] : s.markers)
        mesh.markedVerts.push_back(MarkedVert{uint32_t(v), name});
    saveTri(dir + "ko8kTrmMv.tri", mesh);
    saveEgm(rawModes(s.symm), rawModes(s.asym), dir + "ko8kTrmMv.egm");
}

Sam3Controls toControls(DgControls const & c)
{
    Sam3Controls s;
    s.dims = {50, 30, 50, 0};
    for (size_t p = 0; p < 4; ++p)
        for (auto const & l : c.linear[p])
            s.linear[p].push_back(LinearControl{row(l.coeffs), l.label, {}, false});
    VanControls & v = s.van;
    for (size_t r = 0; r < 5; ++r) {
        for (size_t p = 0; p < 2; ++p) {
            v.ageGender[r][0][p].vec = row(c.ageVec[r][p]);
            v.ageGender[r][0][p].offset = float(c.ageOffset[r][p]);
            v.ageGender[r][1][p].vec = row(c.genderVec[r][p]);
            v.ageGender[r][1][p].offset = float(c.genderOffset[r][p]);
            v.raceDists[r].mean[p] = col(c.raceMean[r][p]);
            v.raceDists[r].caricatureMatrix[p] = mat(c.caricature[r][p]);
        }
        v.raceDists[r].sampleMatrix = mat(c.raceSample[r]);
        // A group has no morph to itself, so the diagonal entries keep their defaults.
        for (size_t t = 0; t < 5; ++t)
            if (t != r) {
                v.raceMorphs[r][t].vec[0] = row(c.raceMorphVec[r][t][0]);
                v.raceMorphs[r][t].vec[1] = row(c.raceMorphVec[r][t][1]);
                v.raceMorphs[r][t].bias = float(c.raceMorphBias[r][t]);
            }
    }
    for (size_t g = 0; g < 2; ++g) {
        v.genderDists[g].mean[0] = col(c.genderMean[g][0]);
        v.genderDists[g].mean[1] = col(c.genderMean[g][1]);
        v.genderDists[g].sampleMatrix = mat(c.genderSample[g]);
    }
    // Comes last because it works on the controls filled in above.
    deriveVanControls(v, "main/ko.ctl");
    return s;
}

// Detail textures: fine skin texture around the neutral value 64, in L_ko (the face's
// texels only), square 512 x 512.
void writeDetailLibrary(DgFaceMesh const & fm, std::string const & dir)
{
    unsigned const size = 512;
    // Texels that no triangle covers stay at 0, which leaves them at the neutral grey in the final
    // image.
    std::vector<float> mask(size_t(size) * size, 0.0f);
    std::vector<bool> const extension = fineExtension(fm);
    forEachUvTexel(fm.fine, size, [&](unsigned x, unsigned y, size_t t, V3 const &) {
        // One corner in the extension below the jaw is enough to halve the texture's strength for
        // the whole triangle.
        bool ext = false;
        for (int k = 0; k < 3; ++k)
            ext = ext || extension[size_t(fm.fine.tris[t][k])];
        mask[size_t(y) * size + x] = ext ? 0.5f : 1.0f;
    });
    struct Kind
    {
        char const * category;
        char const * name;
        // Grey levels per unit of noise; a negative value makes spots darker than the skin.
        double amplitude;
        int blur;
        double sparsity; // 0: every texel; otherwise the share of texels that are spots
    };
    Kind const kinds[] = {{"Skin", "fine_pores", 10, 0, 0},
                          {"Skin", "coarse_pores", 16, 1, 0},
                          {"Skin", "smooth", 4, 2, 0},
                          {"Freckles", "light_freckles", -28, 1, 0.02},
                          {"Freckles", "dense_freckles", -34, 1, 0.06}};
    // Each kind gets its own fixed seed, 7 to 11 in table order, so a repeated run draws the same
    // noise. Inserting a kind shifts the seeds, and so the patterns, of those after it.
    unsigned seed = 7;
    for (auto const & k : kinds) {
        std::mt19937 rng(seed++);
        std::normal_distribution<float> nd;
        std::uniform_real_distribution<float> ud(0, 1);
        std::vector<float> noise(size_t(size) * size);
        // Spots are 1 with probability sparsity and 0 otherwise; pores use normal noise with mean
        // 0 and SD 1.
        for (auto & n : noise)
            n = k.sparsity > 0 ? (ud(rng) < k.sparsity ? 1.0f : 0.0f) : nd(rng);
        for (int pass = 0; pass < k.blur; ++pass) {
            // The pass writes to a second buffer so that a texel's neighbours are still unblurred
            // when they are read.
            std::vector<float> b(noise.size());
            for (unsigned y = 0; y < size; ++y)
                for (unsigned x = 0; x < size; ++x) {
                    // The window wraps around the borders. For y = 0 and dy = -1 the unsigned sum
                    // overflows to 511, which is the last row; adding size is what makes this
                    // work.
                    float s = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            s += noise[size_t((y + unsigned(dy) + size) % size) * size +
                                       (x + unsigned(dx) + size) % size];
                    // Nine independent values with SD 1 sum to an SD of 3, so dividing by 3 keeps
                    // the contrast after one pass. A second pass works on correlated values and
                    // raises it to about 2.1. For spots the divisor 2 turns a lone spot into a 3 x
                    // 3 block of 0.5.
                    b[size_t(y) * size + x] = s / (k.sparsity > 0 ? 2.0f : 3.0f);
                }
            noise = b;
        }
        ImgRgba8 img(size, size, Rgba8(64, 64, 64, 255));
        for (size_t i = 0; i < noise.size(); ++i) {
            // A lone light freckle after its blur gives 64 - 28 * 0.5 = 50 on the face and 57 on
            // the extension. The clamp below keeps the rounded value within a byte.
            float v = 64.0f + float(k.amplitude) * noise[i] * mask[i];
            auto c = (unsigned char)std::lround(std::clamp(v, 0.0f, 255.0f));
            img.m_data[i] = Rgba8(c, c, c, 255);
        }
        std::string const cat = dir + "main/detail/" + k.category + "/";
        createPath(cat);
        saveImage(img, cat + k.name + ".jpg");
        // The thumbnail shows the texture's contrast stretched, 150 x 150.
        ImgRgba8 thumb(150, 150, Rgba8(0, 0, 0, 255));
        for (unsigned y = 0; y < 150; ++y)
            for (unsigned x = 0; x < 150; ++x) {
                // The crop covers columns 128 to 277 and rows 160 to 309, well inside the 512
                // texels.
                Rgba8 p = img.xy(128 + x, 160 + y);
                // Contrast is tripled and moved from 64 to mid-grey: 50 becomes 128 - 42 = 86.
                auto c = (unsigned char)std::clamp(128 + 3 * (int(p.r()) - 64), 0, 255);
                thumb.xy(x, y) = Rgba8(c, c, c, 255);
            }
        saveImage(thumb, cat + k.name + "_thumb.jpg");
    }
}

}
}

// Marks the texels of plain skin by ruling out the jaw extension, eyes, brows, mouth and nostrils
// in turn. The tests use positions on the face seen from the front, ignoring depth, so they follow
// the mesh and not the texture layout. Texels outside the UV triangles stay false.
std::vector<bool> skinTexelMask(DgFaceMesh const & fm)
{
    DgMesh const & m = fm.fine;
    auto lp = [&](char const * n) { return surfPointPos(m, m.pos, findLabel(fm.labels, n)); };
    VY_LOCAL::V3 const eyes[2] = {lp("EYE_LEFT_CENTRE"), lp("EYE_RIGHT_CENTRE")};
    // The left eye's width sets the radius for both eyes; 0.8 of it reaches past the corners when
    // the centre is midway between them.
    double const eyeR = 0.8 * (lp("EYE_LEFT_OUTER") - lp("EYE_LEFT_INNER")).norm();
    VY_LOCAL::V3 const brows[2] = {lp("BROW_LEFT"), lp("BROW_RIGHT")};
    VY_LOCAL::V3 const mouthL = lp("MOUTH_LEFT"), mouthR = lp("MOUTH_RIGHT");
    VY_LOCAL::V3 const mouthC = 0.5 * (lp("LIP_TIP_UPPER") + lp("LIP_TIP_LOWER"));
    double const mouthHalfW = 0.5 * (mouthL - mouthR).norm() + 0.15;
    // The nostrils: between the ends of the nostril base (points 31 and 35 of the 68-point
    // layout), a little wider. The nare labels sit further out, on the outer alar points:
    // a band that wide would take in the alar creases and the cheek beside them.
    VY_LOCAL::V3 const nose = lp("NOSE_BASE");
    double const noseHalfW =
        0.5 * (m.pos[size_t(fm.vtx68.at(35))] - m.pos[size_t(fm.vtx68.at(31))]).head<2>().norm() + 0.1;
    std::vector<bool> skin(256 * 256, false);
    std::vector<bool> const extension = fineExtension(fm);
    // A return inside the callback rejects just the current texel; the walk over the others goes
    // on.
    forEachUvTexel(m, 256, [&](unsigned x, unsigned y, size_t t, VY_LOCAL::V3 const & w) {
        auto const & tri = m.tris[t];
        for (int k = 0; k < 3; ++k)
            if (extension[size_t(tri[k])])
                return;
        // The weights of the texel within its UV triangle give the matching surface point.
        VY_LOCAL::V3 p = w[0] * m.pos[size_t(tri[0])] + w[1] * m.pos[size_t(tri[1])] + w[2] * m.pos[size_t(tri[2])];
        for (auto const & e : eyes)
            if ((p - e).head<2>().norm() < eyeR)
                return;
        for (auto const & b : brows)
            if (inSkinBrowBox(p, b))
                return;
        // An ellipse around the lips with a half-height of 0.75. A point 0.6 straight below the
        // centre has my = 0.8 and 0.64 < 1, so it is left out; at 0.8 it counts as skin.
        double mx = (p.x() - mouthC.x()) / mouthHalfW, my = (p.y() - mouthC.y()) / 0.75;
        if (mx * mx + my * my < 1)
            return;
        // The box is uneven: it reaches 0.5 above the nose base but only 0.15 below it.
        if (std::abs(p.x() - nose.x()) < noseHalfW && p.y() > nose.y() - 0.15 && p.y() < nose.y() + 0.5)
            return;
        skin[size_t(y) * 256 + x] = true;
    });
    return skin;
}

// The order matters: shape, colour and skin mask need the mesh, the controls need those three as
// well, and the scan model reuses the finished shape modes so that both meshes share coefficients.
DgModel makeDgModel(DgSources const & src)
{
    DgModel m;
    m.mesh = makeDgFaceMesh(src);
    m.shape = makeDgShapeModes(src, m.mesh);
    m.colour = makeDgColourModel(src, m.mesh);
    m.skin = skinTexelMask(m.mesh);
    m.controls = makeDgControls(m.mesh, m.shape, m.colour, m.skin);
    m.scan = makeDgScanModel(m.mesh, m.shape);
    m.localizerPath = src.localizerPath;
    return m;
}

// Paths are joined by plain concatenation, so dir must end in '/'. The subfolders come first
// because the saves below write into them.
void writeDgModel(DgModel const & m, std::string const & dir)
{
    createPath(dir + "photofit/");
    createPath(dir + "main/");
    createPath(dir + "gui/");
    VY_LOCAL::writeMesh(m.mesh, dir + "photofit/ko.tri");
    saveEgm(VY_LOCAL::rawModes(m.shape.symm), VY_LOCAL::rawModes(m.shape.asym), dir + "photofit/ko.egm");
    saveImage(m.colour.mean, dir + "photofit/ko.bmp");
    EgtModes egt;
    egt.dims = Vec2UI(256, 256);
    for (auto const & mode : m.colour.modes)
        egt.symm.push_back(quantiseScmMode(mode));
    saveEgt(egt, dir + "photofit/ko.egt");
    Img<Vec2F> vim(256, 256, Vec2F(0.0f));
    // An identity map: each texel stores the UV of its own centre, with v upward. The texel at x =
    // 0, y = 0 holds about (0.002, 0.998).
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x)
            vim.xy(x, y) = Vec2F((x + 0.5f) / 256.0f, 1.0f - (y + 0.5f) / 256.0f);
    saveVim(vim, dir + "photofit/ko.vim");
    saveCtl(VY_LOCAL::toControls(m.controls), dir + "main/ko.ctl");
    VY_LOCAL::writeDetailLibrary(m.mesh, dir);
    ImgRgba8 skin(256, 256, Rgba8(0, 0, 0, 255));
    // The mask and the image share one index order, y * 256 + x, so a flat copy is enough.
    for (size_t i = 0; i < m.skin.size(); ++i)
        if (m.skin[i])
            skin.m_data[i] = Rgba8(255, 255, 255, 255);
    saveImage(skin, dir + "main/InternalBaseFaceSkinSample.png");
    saveVyFile(Face3(), dir + "gui/default.vy");
    VY_LOCAL::writeScanModel(m.scan, dir + "tools/nrr/");
    copyFile(m.localizerPath, dir + "photofit/localizer", true);
    // The flag is written last, so in a fresh folder a run ended early by an exception leaves none
    // behind.
    saveRawString("", dir + "_veyrane_data_dir.flag", false);
}

}
