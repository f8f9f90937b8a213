// Checks the stand-in Daz figure folders of the generated data/ and that the figure
// checks catch damaged folders, naming the file.

#include "VyDgDaz.hpp"
#include "VyDgDazG9.hpp"

#include "core/VyException.hpp"
#include "image/VyImageIoStb.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "mesh/Vy3dMeshVymesh.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

using namespace Vy;
namespace fs = std::filesystem;

namespace {
namespace VY_LOCAL {

// Ends in a slash because the paths below it are added by plain string concatenation.
std::string const dazDataDir = std::string(VY_REPO_DIR) + "/data/";

using Check = std::function<void(std::string const &)>;

// One damage to one file of a copied data folder, and a text the check's failure must hold.
struct DamageCase
{
    // A case with three values leaves check empty; an empty std::function tests false, which is
    // how expectDamageNamed knows to use the check of the whole test.
    DamageCase(char const * file_, char const * message_, std::function<void(std::string const &)> damage_,
               Check check_ = {})
        : file(file_), message(message_), damage(std::move(damage_)), check(std::move(check_))
    {}
    char const * file; // below data/
    char const * message;
    std::function<void(std::string const &)> damage;
    Check check; // empty: the test's check
};

// Links data/<folder> into a scratch data folder once; per case, gives the case's file a
// copy of its own, damages it, expects the check of the scratch folder to fail with a
// message naming the file's folder and holding the case's text, and links the original
// back.
void expectDamageNamed(std::string const & scratchName, std::string const & folder,
                       std::vector<DamageCase> const & cases, Check const & check)
{
    // Hard links cannot cross file systems, so the build folder has to lie on the same one as
    // data/.
    fs::path const scratch = fs::path(VY_BUILD_DIR) / scratchName;
    std::string const copy = (scratch / "data").string() + "/";
    // Clears what a run that broke off has left behind: linking onto an existing file would throw.
    fs::remove_all(scratch);
    // fs::copy creates the last folder of its target but not the ones above it: for
    // tavrin/daz/Genesis9, data/tavrin/daz has to exist first.
    fs::create_directories(fs::path(copy + folder).parent_path());
    // Folders are created anew and files are linked, so no contents are duplicated. A link shares
    // its contents with the original, though: writing through one in place would change data/
    // itself.
    fs::copy(dazDataDir + folder, copy + folder, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    for (DamageCase const & c : cases) {
        fs::remove(copy + c.file); // a file of its own, not the linked original
        fs::copy_file(dazDataDir + c.file, copy + c.file);
        // The files beside this one are still links, so a damage function may read them but must
        // not write to them.
        c.damage(copy + c.file);
        try {
            (c.check ? c.check : check)(copy);
            // Reached when the check returns normally. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no failure for damaged " << c.file;
        }
        catch (VyException const & e) {
            std::string const msg = e.englishMessage().as_utf8();
            // For tavrin/daz/Genesis8F/eyeCentres.tri this gives Genesis8F.
            std::string const named = fs::path(c.file).parent_path().filename().string();
            EXPECT_NE(msg.find(named), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        }
        // The damaged file has to go before the link can be made again. Where the damage itself
        // deleted the file, fs::remove just returns false. Restoring matters because cases can
        // share a file, as the two for lms.vymesh do, and each must start from an undamaged
        // folder.
        fs::remove(copy + c.file);
        fs::create_hard_link(dazDataDir + c.file, copy + c.file);
    }
    fs::remove_all(scratch);
}

// The check of one figure folder only.
Check checkFigure(std::string const & folder)
{
    // The folder name is captured by value because the returned check outlives the argument.
    return [folder](std::string const & dir) {
        for (DgDazFigure const & fig : dgDazFigures())
            if (fig.folder == folder)
                return checkDgDazFigures(dir, {fig});
        // A folder name that matches no figure is reported here, so a mistyped name cannot pass
        // unnoticed.
        FAIL() << "no figure " << folder;
    };
}

}
}

TEST(DataGenDaz, EveryFigureFolderMeetsItsConstraints)
{
    ASSERT_TRUE(fs::exists(VY_LOCAL::dazDataDir + "_veyrane_data_dir.flag"))
        << "run scripts/test.sh: it generates data/ first";
    // Adding or removing a figure means changing this count too.
    ASSERT_EQ(dgDazFigures().size(), 10u);
    try {
        checkDgDazFigures(VY_LOCAL::dazDataDir);
    }
    catch (VyException const & e) {
        FAIL() << e.englishMessage().as_utf8();
    }
}

TEST(DataGenDaz, DamagedFigureFoldersAreNamed)
{
    // Links all of tavrin because the cases span several figures and one of them runs the check of
    // every figure.
    VY_LOCAL::expectDamageNamed("datagen-daz-damaged", "tavrin",
                                {
                                    {"tavrin/daz/Genesis8F/eyeCentres.tri", "expected 2 eye centres",
                                     [](std::string const & p) {
                                         Mesh m = loadTri(p);
                                         // Leaves one eye centre where the check expects two.
                                         m.verts.pop_back();
                                         saveTri(p, m);
                                     },
                                     VY_LOCAL::checkFigure("Genesis8F")},
                                    // The last figure, through the check of every figure: it reaches them all.
                                    {"tavrin/daz/Genesis81M/allVerts_eyeSurfs.tri",
                                     "equals the fit mean",
                                     [](std::string const & p) {
                                         // Removed first because fs::copy_file refuses to
                                         // overwrite an existing file.
                                         fs::remove(p);
                                         fs::copy_file(fs::path(p).parent_path() / "fit_allVerts_eyeSurfs.tri", p);
                                     },
                                     {}},
                                    {"tavrin/daz/Genesis3F/fit_allVerts_eyeSurfs.tri", "differ in vertex count",
                                     [](std::string const & p) {
                                         Mesh m = loadTri(p);
                                         // Repeating the last vertex raises the count by one and
                                         // leaves the existing vertex indices valid.
                                         m.verts.push_back(m.verts.back());
                                         saveTri(p, m);
                                     },
                                     VY_LOCAL::checkFigure("Genesis3F")},
                                    {"tavrin/daz/Genesis1M/daz_torso.jpg", "",
                                     [](std::string const & p) { fs::remove(p); }, VY_LOCAL::checkFigure("Genesis1M")},
                                },
                                [](std::string const & dir) { checkDgDazFigures(dir); });
}

TEST(DataGenDaz, Genesis9FolderMeetsItsConstraintsAndDamageIsNamed)
{
    ASSERT_TRUE(fs::exists(VY_LOCAL::dazDataDir + "_veyrane_data_dir.flag"))
        << "run scripts/test.sh: it generates data/ first";
    try {
        // The undamaged folder has to pass first; otherwise a fault already in data/ could be
        // taken for the result of a damage case.
        checkDgDazG9(VY_LOCAL::dazDataDir);
    }
    catch (VyException const & e) {
        FAIL() << e.englishMessage().as_utf8();
    }
    // The scratch data/ holds this one folder, so if the check came to need files elsewhere below
    // data/, the folder given here would have to widen.
    VY_LOCAL::expectDamageNamed(
        "datagen-daz-g9-damaged", "tavrin/daz/Genesis9",
        {
            {"tavrin/daz/Genesis9/eyeL.vymesh", "needs a joint",
             [](std::string const & p) {
                 Mesh m = loadMesh(p);
                 m.joints.clear();
                 saveVymesh(p, m);
             }},
            {"tavrin/daz/Genesis9/lms.vymesh", "not a landmark name",
             [](std::string const & p) {
                 Mesh m = loadMesh(p);
                 // With no marked vertices, at() throws std::out_of_range, which is not caught as
                 // the expected failure.
                 m.markedVerts.at(0).label = "Eyebrow";
                 saveVymesh(p, m);
             }},
            {"tavrin/daz/Genesis9/lms.vymesh", "eight eye landmarks",
             [](std::string const & p) {
                 Mesh m = loadMesh(p);
                 // The case relies on NoseTip being an accepted name and on entry 2 being an eye
                 // landmark: the check then gets past the names and finds one eye landmark too
                 // few.
                 m.markedVerts.at(2).label = "NoseTip";
                 saveVymesh(p, m);
             }},
            {"tavrin/daz/Genesis9/mouth.vymesh", "does not cover",
             [](std::string const & p) {
                 Mesh m = loadMesh(p);
                 // Existing vertices keep their indices, and the added ones sit at the origin with
                 // no triangle using them: 100 vertices would become 200, half of them unused.
                 m.verts.resize(m.verts.size() * 2, Vec3F(0, 0, 0));
                 saveVymesh(p, m);
             }},
            {"tavrin/daz/Genesis9/base.vymesh", "equals the registration mean",
             [](std::string const & p) {
                 Mesh m = loadMesh(p);
                 // Replaces the positions alone; everything else in the mesh stays that of
                 // base.vymesh.
                 m.verts = loadMesh(fs::path(p).parent_path().string() + "/nrr-base.vymesh").verts;
                 saveVymesh(p, m);
             }},
            {"tavrin/daz/Genesis9/eyes-iris-region.png", "no pixel of 255",
             [](std::string const & p) { saveImage(ImgRgba8(256, 256, Rgba8(0, 0, 0, 255)), p); }},
            {"tavrin/daz/Genesis9/eyes-iris-region.png", "aspect",
             [](std::string const & p) { saveImage(ImgRgba8(256, 128, Rgba8(255, 255, 255, 255)), p); }},
            {"tavrin/daz/Genesis9/nrr-head.vim", "", [](std::string const & p) { fs::remove(p); }},
        },
        &checkDgDazG9);
}
