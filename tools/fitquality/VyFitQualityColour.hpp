// Colour measures of the fit-quality tool: the fitted face as the program shows it (its
// colour map with the fit's detail texture, lit as the 3D view's default light lights a
// frontal face) compared, region by region of texture space, with the photo and, for a
// render, with the true face; and the measures that catch what the detail texture may add
// that the photo lacks (edges on the skin, highlights drawn again, one cheek unlike the
// other). Not part of the program.
//
// Regions are masks on a measuring grid of 512 x 512 texels of the colour map's layout
// (row 0 at the top): the two cheeks below the eyes, the forehead and the nose ridge, made
// from the 68-point vertices on the mean shape, and the skin of the data directory's skin
// sample. Colours are on the 0..255 scale.
//
// Threads: an FqColour is built once and then only read (any thread).
#ifndef VY_FIT_QUALITY_COLOUR_HPP
#define VY_FIT_QUALITY_COLOUR_HPP

#include "face/Vy3Scm.hpp"
#include "model/VanSurfTopology.hpp"
#include "photofit/VmoSynthModel.hpp"
#include "photofit/Vy3Photofit.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Vy {

inline constexpr int32_t fqMeasureSide = 512;

// The true face of a render: its coordinate (shape and colour) and the pose it was seen in.
struct FqTruth
{
    Sam3Coord coord;
    double pan = 0.0;
};

// A face's colours on the measuring grid, with the shape they lie on.
struct FqSurface
{
    std::vector<int32_t> tri;       // -1 where no triangle covers the texel
    std::vector<Vec3F> pos, normal; // display pose (+z toward the frontal viewer)
};

// A fitted face's colour maps on the measuring grid: its surface, the program's colour map
// with the detail texture and without it (the model colour alone), and each lit as the
// view lights it.
struct FqViewMaps
{
    FqSurface s;
    std::vector<Vec3F> albedo, plain, view, plainView;
};

struct FqColourRow
{
    bool measured = false;
    // Mean of both cheeks' texels that the photo sees: the photo and the program's view.
    Vec3F photoCheek, viewCheek;
    double tone = -1.0; // largest channel difference of those means
    // Renders: the largest channel difference between the fit's view and the true face's
    // view, of the means of the cheeks and the forehead (each region on its own), with the
    // detail texture and with the model colour alone; on the cheek turned away from the
    // camera (turned renders).
    double truth = -1.0, truthPlain = -1.0, hidden = -1.0;
    double edges = 0.0; // skin edge energy of the view's colour map (see FqColour::edgeEnergy)
    double nose = 0.0;  // brightening by the detail on the nose ridge over that on the cheeks
    double asym = 0.0;  // largest channel difference between the two cheeks of the view
    // Where the view's tone comes from: the largest channel difference between the photo's
    // cheeks and the model colour alone in the view; the fitted light's level on a surface
    // facing the camera over the fit's default light's; the fitted black level of the
    // imaging response and the melanin colour coefficient, in prior standard deviations.
    double plainTone = -1.0, light = 0.0, black = 0.0, melanin = 0.0;
    // Colour the photo lacks along the brows and round the lips (see FqColour::fringes) in the
    // view and in the model colour alone; -1 when the photo sees too little of them.
    double fringes = -1.0, fringesPlain = -1.0;
};

class FqColour
{
public:
    // dataDir ends with '/'; vtx68: the fit mesh's 68-point vertex indices.
    FqColour(String8 const & dataDir, Vy3PfSam const & sam, std::vector<uint32_t> const & vtx68);

    // The program's colour map of the coordinate with the detail texture (JPEG bytes,
    // empty for none) on the measuring grid.
    std::vector<Vec3F> viewAlbedo(Sam3Coord const & coord, std::vector<uint8_t> const & detail) const;
    FqSurface surface(Sam3Coord const & coord) const;
    // The albedo lit by the 3D view's default light (ambient 0.4, 0.6 from the viewer) on
    // a face seen from the front.
    std::vector<Vec3F> viewColour(std::vector<Vec3F> const & albedo, FqSurface const & s) const;

    FqColourRow measure(Photofit const & fit, Face3 const & face, FqTruth const * truth) const;

    // Mean squared gradient of the log luminance of a map over the skin texels (x 10^4): the
    // fine texture and every edge or contour on the skin.
    double edgeEnergy(std::vector<Vec3F> const & albedo) const;

    // The photo's colour at each texel of 'mask' that the photo of a fit sees on the face of
    // 'coord' (alpha 255), or all zero.
    std::vector<Vec4F> seenPhoto(Photofit const & fit, Sam3Coord const & coord, FqSurface const & s,
                                 std::vector<uint8_t> const & mask) const;

    // Colour fringes: over the texels of the bands along the brows and round the lips that the
    // photo sees (both the map and the photo of luminance 40 or more, no channel of the photo
    // at 250 or more), the mean absolute difference of the map's chromaticity (red and blue
    // shares of the channel sum) from the photo's, less its median, in hundredths: a hue the
    // photo lacks there (a streak of the model's brow colour beside the photo's, a blue
    // fringe on a lip) raises it. -1 for fewer than 100 such texels.
    double fringes(std::vector<Vec3F> const & albedo, std::vector<Vec4F> const & photo) const;

    // The sheet of the program's view: the prepared photo with the regions outlined (cheeks
    // green, forehead yellow, nose cyan, the bands of the colour fringes magenta), the
    // face in the model colour, with the detail texture, with it turned, and (renders) the
    // true face; 512 pixels each.
    ImgRgba8 viewSheet(Photofit const & fit, Face3 const & face, FqTruth const * truth) const;

private:
    // The parts of measure(): the cheeks' tone against the photo's, the colour fringes and
    // where the tone comes from; what the detail texture adds (edges, nose, asymmetry); and,
    // for a render, the distance from the true face.
    void measureTone(Photofit const & fit, Face3 const & face, FqViewMaps const & maps, FqColourRow & row) const;
    void measureTexture(FqViewMaps const & maps, FqColourRow & row) const;
    void measureTruth(Photofit const & fit, FqTruth const & truth, FqViewMaps const & maps, FqColourRow & row) const;
    // The sum over a region's texels of the cosine between the surface normal and the
    // direction to the camera of the model-view transform mv.
    double facingCamera(std::vector<uint8_t> const & region, FqSurface const & s, Mat44F const & mv) const;

    Vy3PfSam const & m_sam;
    Scm3 m_scm;
    TriGrid m_texGrid;
    std::vector<uint8_t> m_cheekL, m_cheekR, m_forehead, m_nose, m_featureEdges, m_skin;
};

// A render of a model face whose colour and light are chosen (the skin-tone renders and
// the turned face), with its truth.
struct FqRender
{
    std::string name;
    ImgRgba8 image;
    FqTruth truth;
};

// Model faces across the colour model's skin axes: melanin (colour mode 0) at -3, 0 and +3
// SD, each without and with haemoglobin (mode 1 at +2 SD), each lit by the fit's default
// light at 0.5, 1 and 1.5 times its level and by a warm and a cool light of that level;
// and melanin at -4.5 and +4.5 SD, beyond the fit's colour cap, under the default light.
std::vector<FqRender> fqSkinRenders(Vy3PfSam const & sam);
// A model face turned 30 and 20 degrees either way before a saturated blue background,
// with dark hair over the temple and cheek edge turned away from the camera.
std::vector<FqRender> fqTurnedRenders(Vy3PfSam const & sam);

// Writes the colour measures of the named faces (one line each, tab separated; the same
// to standard output): the cheeks' photo and view colours and their largest channel
// difference, the renders' differences from their true faces, the skin's edge energy (and,
// for a brightened photo NAME@b..., its ratio to that of NAME), the nose's brightening, the
// cheeks' asymmetry, and the model colour's own difference from the photo's cheeks with the
// fitted light level, black level and melanin coefficient, and the colour fringes along the
// brows and lips of the view and of the model colour alone.
void fqWriteColourTable(std::string const & path, std::vector<std::pair<std::string, FqColourRow>> const & rows);

// The photo with every channel times 'gain', limited to 255.
ImgRgba8 fqBrightened(ImgRgba8 const & img, float gain);

// A known face's shape drawn from 'normal' over 'rng' (both go on to draw the rest of the
// face): every symmetric mode at 'symmetric' SD, the first ten asymmetric modes at
// 'asymmetric' SD.
void fqDrawShape(VmoSynthModelC & synth, std::mt19937 & rng, std::normal_distribution<float> & normal, float symmetric,
                 float asymmetric);

}

#endif
