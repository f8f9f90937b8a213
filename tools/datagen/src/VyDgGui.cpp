/*
 * Renders the mean face of a model from several angles and saves the views under gui/, some with
 * point lists in image pixels. Labelled surface points become pixel positions through the project
 * call of the very render that produced the picture, so image and points stay aligned. The example
 * pictures also draw on crops of two source photos, averaged down to size. checkGuidePoints works
 * from the saved guide files, not from the model, so they must exist under the same directory
 * before it runs. It identifies points by their place in the list, which ties its index numbers to
 * the order in which the writer fills them.
 */
#include "VyDgGui.hpp"

#include "VyDgRender.hpp"

#include "core/VyException.hpp"
#include "face/Vy3Egt.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyPointList.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Vy {

namespace {
namespace VY_LOCAL {

using V2 = Eigen::Vector2d;
using V3 = Eigen::Vector3d;

// Colour of the mean face as the program shows it.
ImgRgba8 shownColour(DgModel const & m) { return m.colour.mean; }

// Sets the view and background but leaves light and ambient at the DgView defaults, which is why
// the poor-light example below fills in its own DgView. The grey 236 background is repeated as the
// fill of the no-photo picture, so change both together.
DgRendered renderMean(DgModel const & m, double yaw, double pitch, unsigned size, double width, V2 centre)
{
    DgView v;
    v.yawDeg = yaw;
    v.pitchDeg = pitch;
    v.size = size;
    v.width = width;
    v.centre = centre;
    v.background = Rgba8(236, 236, 236, 255);
    return renderMesh(m.mesh.fine.pos, m.mesh.fine.tris, m.mesh.fine.uv, shownColour(m), v);
}

// Takes the first surface point of that name and raises when there is none. For names that repeat
// as a polyline use extreme, which looks at all of them.
V3 label(DgModel const & m, char const * name)
{
    return surfPointPos(m.mesh.fine, m.mesh.fine.pos, findLabel(m.mesh.labels, name));
}

// The extreme point of a labelled polyline along a direction (silhouettes).
V3 extreme(DgModel const & m, char const * name, V3 const & dir)
{
    // Keeps the point with the largest dot product with dir. For dir (0, -1, 0), heights -3.1 and
    // -3.4 score 3.1 and 3.4, so the lower point wins. The comparison is strict, so on a tie the
    // earlier label stays.
    V3 best;
    double bd = -1e30;
    for (auto const & l : m.mesh.labels)
        if (l.label == name) {
            V3 p = surfPointPos(m.mesh.fine, m.mesh.fine.pos, l);
            if (p.dot(dir) > bd) {
                bd = p.dot(dir);
                best = p;
            }
        }
    return best;
}

// Maps the source window at (x0, y0), sw wide and sh high, onto a w x h image. The window may be
// fractional and may reach beyond the source.
ImgRgba8 resize(ImgRgba8 const & src, unsigned w, unsigned h, double x0, double y0, double sw, double sh)
{
    ImgRgba8 r(w, h, Rgba8(0, 0, 0, 255));
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            // box average over the source footprint
            double sx0 = x0 + sw * x / w, sx1 = x0 + sw * (x + 1) / w, sy0 = y0 + sh * y / h,
                   sy1 = y0 + sh * (y + 1) / h;
            V3 acc = V3::Zero();
            double n = 0;
            // Each source pixel the footprint touches counts in full, without weighting by
            // overlap. With 400 source pixels shrunk to 160, output x = 1 covers 2.5 to 5.0 and
            // averages pixels 2, 3 and 4; pixel 2 also counts for output x = 0.
            for (int yy = int(sy0); yy <= int(std::ceil(sy1)) - 1; ++yy)
                for (int xx = int(sx0); xx <= int(std::ceil(sx1)) - 1; ++xx) {
                    // Clamping repeats the border pixels where the window leaves the photo, so a
                    // crop near an edge is padded with smeared edge colour instead of reading out
                    // of bounds.
                    int cx = std::clamp(xx, 0, int(src.width()) - 1), cy = std::clamp(yy, 0, int(src.height()) - 1);
                    Rgba8 p = src.xy(size_t(cx), size_t(cy));
                    acc += V3(p.r(), p.g(), p.b());
                    n += 1;
                }
            // The lower bound of 1 keeps an empty footprint from dividing by zero; such a pixel
            // comes out black. The casts below cut off fractions, so a mean of 199.9 is stored as
            // 199.
            acc /= std::max(n, 1.0);
            r.xy(x, y) = Rgba8((unsigned char)acc.x(), (unsigned char)acc.y(), (unsigned char)acc.z(), 255);
        }
    return r;
}

// Keeps the order of pts, on which checkGuidePoints relies. The stream's default precision gives
// six significant digits, so 123.456789 is written as 123.457.
void writePoints(std::string const & path, std::vector<std::pair<std::string, V2>> const & pts)
{
    std::ostringstream os;
    os << "# Default points of the guide image beside this file: name x y, in its pixels (y down).\n";
    for (auto const & [n, p] : pts)
        os << n << " " << p.x() << " " << p.y() << "\n";
    saveRawString(os.str(), path, false);
}

// A crop of a photo around its landmarks, resized to size x size.
ImgRgba8 photoCrop(ImgRgba8 const & photo, std::vector<V2> const & lms, unsigned size, double scale)
{
    // Starts the bounding box from the first landmark, so lms must not be empty.
    V2 mn = lms[0], mx = lms[0];
    for (auto const & p : lms) {
        mn = mn.cwiseMin(p);
        mx = mx.cwiseMax(p);
    }
    // Moves the centre up by 15 % of the landmark height, as y runs down. Landmarks spanning (100,
    // 100) to (300, 340) have their middle at (200, 220), and the crop centre becomes (200, 184).
    V2 c = 0.5 * (mn + mx) - V2(0, 0.15 * (mx.y() - mn.y()));
    // The longer extent sets the side, which keeps the crop square and the face undistorted. In
    // the same example, scale 1.5 gives 1.5 * 240 = 360, a window from (20, 4) to (380, 364).
    double side = scale * std::max(mx.x() - mn.x(), mx.y() - mn.y());
    return resize(photo, size, size, c.x() - side / 2, c.y() - side / 2, side, side);
}

}
}

void writeDgGuiFiles(DgModel const & m, DgSources const & src, std::string const & dir)
{
    // The folder must be there before the first save. dir is joined without a separator, so it has
    // to end in one.
    createPath(dir + "gui/");
    std::string const gui = dir + "gui/";
    unsigned const guide = 300;
    VY_LOCAL::V2 const centre(0, -0.8);
    double const width = 15;

    // Front guide: the 11 points in the detection order.
    {
        DgRendered r = VY_LOCAL::renderMean(m, 0, 0, guide, width, centre);
        // The V2 conversion copies the two pixel coordinates; head<2>() alone is just an Eigen
        // view into the projected vector, which the lambda must not return.
        auto px = [&](VY_LOCAL::V3 const & p) { return VY_LOCAL::V2(r.project(p).head<2>()); };
        VY_LOCAL::V3 const down(0, -1, 0);
        // The positions in this list are a contract: checkGuidePoints addresses the points as 0 to
        // 10 in this order. +X is the subject's left, so the L outlines are searched along +X and
        // the R outlines along -X.
        std::vector<std::pair<std::string, VY_LOCAL::V2>> pts{
            {"PupilCentreL", px(VY_LOCAL::label(m, "EYE_LEFT_CENTRE"))},
            {"PupilCentreR", px(VY_LOCAL::label(m, "EYE_RIGHT_CENTRE"))},
            {"AlarOuterL", px(VY_LOCAL::label(m, "NARE_LEFT"))},
            {"AlarOuterR", px(VY_LOCAL::label(m, "NARE_RIGHT"))},
            {"MouthCornerL", px(VY_LOCAL::label(m, "MOUTH_LEFT"))},
            {"MouthCornerR", px(VY_LOCAL::label(m, "MOUTH_RIGHT"))},
            {"ChinBottom", px(VY_LOCAL::extreme(m, "CHIN_LOWER", down))},
            {"JawOuterL", px(VY_LOCAL::extreme(m, "JAW_OUTER_LEFT", VY_LOCAL::V3(1, 0, 0)))},
            {"JawOuterR", px(VY_LOCAL::extreme(m, "JAW_OUTER_RIGHT", VY_LOCAL::V3(-1, 0, 0)))},
            {"CheekboneL", px(VY_LOCAL::extreme(m, "CHEEKBONE_LEFT", VY_LOCAL::V3(1, 0, 0)))},
            {"CheekboneR", px(VY_LOCAL::extreme(m, "CHEEKBONE_RIGHT", VY_LOCAL::V3(-1, 0, 0)))}};
        saveImage(r.img, gui + "points_front.jpg");
        VY_LOCAL::writePoints(gui + "points_front.lms.txt", pts);
    }
    // Profiles: "left" shows the subject's left side and faces the image's left.
    for (int side = 0; side < 2; ++side) {
        double yaw = side == 0 ? 90 : -90;
        // The horizontal centre changes sign with the yaw, so both profiles are framed as mirror
        // images of each other.
        DgRendered r = VY_LOCAL::renderMean(m, yaw, 0, guide, width, VY_LOCAL::V2(side == 0 ? -1.5 : 1.5, -0.8));
        auto px = [&](VY_LOCAL::V3 const & p) { return VY_LOCAL::V2(r.project(p).head<2>()); };
        VY_LOCAL::V3 const fwd(0, 0, 1), down(0, -1, 0);
        char const * eye = side == 0 ? "EYE_LEFT_OUTER" : "EYE_RIGHT_OUTER";
        std::string const s = side == 0 ? "L" : "R";
        // checkGuidePoints uses this order too, as 0 to 8. The eye corner is the one entry whose
        // label and name depend on the side.
        std::vector<std::pair<std::string, VY_LOCAL::V2>> pts{
            {"Sellion", px(VY_LOCAL::label(m, "SELLION"))},
            {"NoseBridgeMiddle", px(VY_LOCAL::label(m, "NOSE_BRIDGE"))},
            {"Exocanthion" + s, px(VY_LOCAL::label(m, eye))},
            {"NoseTip", px(VY_LOCAL::extreme(m, "NOSE_TIP", fwd))},
            {"SubNasale", px(VY_LOCAL::label(m, "NOSE_BASE"))},
            {"LipUpperFront", px(VY_LOCAL::extreme(m, "LIP_TIP_UPPER", fwd))},
            {"LipLowerFront", px(VY_LOCAL::extreme(m, "LIP_TIP_LOWER", fwd))},
            {"ChinFront", px(VY_LOCAL::extreme(m, "CHIN", fwd))},
            {"JawBottom", px(VY_LOCAL::extreme(m, "THROAT_TOP", down))}};
        std::string const name = side == 0 ? "left" : "right";
        saveImage(r.img, gui + "points_" + name + ".jpg");
        VY_LOCAL::writePoints(gui + "points_" + name + ".lms.txt", pts);
    }

    // Scan marker pictures: the mean face with the named landmark marked.
    std::pair<char const *, char const *> const markers[] = {
        {"ExocanthionR", "EYE_RIGHT_OUTER"}, {"EndocanthionR", "EYE_RIGHT_INNER"}, {"EndocanthionL", "EYE_LEFT_INNER"},
        {"ExocanthionL", "EYE_LEFT_OUTER"},  {"MouthCornerR", "MOUTH_RIGHT"},      {"MouthCornerL", "MOUTH_LEFT"}};
    for (auto const & [name, lab] : markers) {
        // Rendered anew for each marker because drawMarker paints into the image; a shared render
        // would collect the marks of the earlier landmarks.
        DgRendered r = VY_LOCAL::renderMean(m, 0, 0, 200, 13, VY_LOCAL::V2(0, -0.3));
        drawMarker(r.img, r.project(VY_LOCAL::label(m, lab)).head<2>(), 4, Rgba8(255, 40, 40, 255));
        saveImage(r.img, gui + "scan" + name + ".jpg");
    }

    // Example photos of the photo wizard (160 x 160; no_photo_small 256 x 256).
    unsigned const ex = 160;
    {
        DgRendered f = VY_LOCAL::renderMean(m, 0, 0, ex, width, centre);
        saveImage(f.img, gui + "good_front.jpg");
        saveImage(VY_LOCAL::renderMean(m, -90, 0, ex, width, VY_LOCAL::V2(1.5, -0.8)).img, gui + "good_right.jpg");
        saveImage(VY_LOCAL::renderMean(m, 90, 0, ex, width, VY_LOCAL::V2(-1.5, -0.8)).img, gui + "good_left.jpg");
        saveImage(VY_LOCAL::renderMean(m, 0, 28, ex, width, centre).img, gui + "bad_downward.jpg");
        // The landmarks have to be in the pixels of the photo they are passed with. Scale 1.5
        // leaves a quarter of the longer extent as margin on either side of it.
        ImgRgba8 smile = VY_LOCAL::photoCrop(src.astronaut, m.colour.lmsAstronaut, ex, 1.5);
        saveImage(smile, gui + "bad_smile.jpg");
        saveImage(VY_LOCAL::photoCrop(src.graceHopper, m.colour.lmsGrace, ex, 1.5), gui + "bad_glasses.jpg");
        // Poor light: the front view in a dim room lit by one hard, grazing light from the
        // image's left, with almost no fill light: half the face in deep shadow.
        DgView dim;
        dim.size = ex;
        dim.width = width;
        dim.centre = centre;
        dim.background = Rgba8(58, 56, 54, 255);
        // The light comes mostly along -X, the subject's right, which is the left of a frontal
        // picture.
        dim.light = VY_LOCAL::V3(-1, 0.35, 0.2);
        dim.ambient = 0.06;
        ImgRgba8 dark =
            renderMesh(m.mesh.fine.pos, m.mesh.fine.tris, m.mesh.fine.uv, VY_LOCAL::shownColour(m), dim).img;
        // Darkens the whole picture, background included: (58, 56, 54) becomes (40, 39, 35). Blue
        // is cut slightly more, which warms the tone.
        for (auto & p : dark.m_data)
            p = Rgba8((unsigned char)(p.r() * 0.7), (unsigned char)(p.g() * 0.7), (unsigned char)(p.b() * 0.65), 255);
        saveImage(dark, gui + "bad_light.jpg");
        // No photo: the front picture as a pale silhouette.
        DgRendered big = VY_LOCAL::renderMean(m, 0, 0, 256, width, centre);
        // Must have the size of the render above, since one index i addresses the same pixel in
        // both. A finite depth marks a pixel the face covers.
        ImgRgba8 none(256, 256, Rgba8(236, 236, 236, 255));
        for (size_t i = 0; i < none.m_data.size(); ++i)
            if (std::isfinite(big.depth[i]))
                none.m_data[i] = Rgba8(200, 200, 205, 255);
        saveImage(none, gui + "no_photo_small.jpg");
    }
}

void checkGuidePoints(std::string const & dir)
{
    // Raises, so each check below may build on those before it.
    auto fail = [](std::string const & file, std::string const & what) {
        throwVyException("Generated data check failed: " + what, file);
    };
    for (char const * view : {"front", "left", "right"}) {
        std::string const img = dir + "gui/points_" + view + ".jpg", lms = dir + "gui/points_" + view + ".lms.txt";
        ImgRgba8 g = loadImage(img);
        if (g.width() != g.height())
            fail(img, "guide image is not square");
        std::vector<NamedPoint> pts = loadPointList(lms);
        bool front = std::string(view) == "front";
        // Must come before the fixed indices below, which go up to 10 for the front and 8 for the
        // profiles.
        if (pts.size() != (front ? 11u : 9u))
            fail(lms, "wrong number of points");
        std::vector<VY_LOCAL::V2> p;
        for (auto const & n : pts) {
            p.emplace_back(n.pos[0], n.pos[1]);
            // Valid coordinates run from 0 up to but not including the image size: in a 300 pixel
            // image 299.9 passes and 300 fails.
            if (p.back().x() < 0 || p.back().y() < 0 || p.back().x() >= g.width() || p.back().y() >= g.height())
                fail(lms, "a point outside the guide image");
        }
        // Sorted by height (y down): lowest last.
        std::vector<size_t> byY(p.size());
        for (size_t i = 0; i < p.size(); ++i)
            byY[i] = i;
        // Sorts indices, not points: byY[k] is the list index of the k-th highest point, while p
        // keeps its file order.
        std::sort(byY.begin(), byY.end(), [&](size_t a, size_t b) { return p[a].y() < p[b].y(); });
        // True when point idx holds a height rank in [from, to). Testing a band of ranks leaves
        // the order inside it free, so jaw and mouth corners may interleave.
        auto isIn = [&](size_t idx, size_t from, size_t to) {
            for (size_t k = from; k < to; ++k)
                if (byY[k] == idx)
                    return true;
            return false;
        };
        if (front) {
            // lowest = chin bottom (6); next four = jaw corners (7, 8) and mouth corners (4, 5);
            // top six = cheekbones (9, 10), pupils (0, 1), alars (2, 3).
            if (byY[10] != 6)
                fail(lms, "the chin bottom is not the lowest point");
            for (size_t i : {4, 5, 7, 8})
                if (!isIn(i, 6, 10))
                    fail(lms, "jaw and mouth corners are not the next four");
            for (size_t i : {0, 1, 2, 3, 9, 10})
                if (!isIn(i, 0, 6))
                    fail(lms, "cheekbones, pupils and alars are not the top six");
            // Compares the lower pupil with the higher alar: pupils at 120 and 122 and alars at
            // 160 and 158 pass, as 122 < 158. Equal heights fail.
            if (!(std::max(p[0].y(), p[1].y()) < std::min(p[2].y(), p[3].y())))
                fail(lms, "the alars are not below the pupils");
            // Spans are absolute x distances, so this compares widths and does not tell left from
            // right.
            double jawSpan = std::abs(p[7].x() - p[8].x()), mouthSpan = std::abs(p[4].x() - p[5].x());
            double cheekSpan = std::abs(p[9].x() - p[10].x()), pupilSpan = std::abs(p[0].x() - p[1].x()),
                   alarSpan = std::abs(p[2].x() - p[3].x());
            if (!(jawSpan > mouthSpan && cheekSpan > pupilSpan && cheekSpan > alarSpan))
                fail(lms, "jaw corners or cheekbones are not the outermost");
        } else {
            bool left = std::string(view) == "left";
            // True when a lies further toward the front of the face than b: smaller x in the left
            // view, which faces the image's left, and larger x in the right view. Equal x counts
            // as not further.
            auto further = [&](size_t a, size_t b) { return left ? p[a].x() < p[b].x() : p[a].x() > p[b].x(); };
            // top three = sellion (0), nose bridge (1), eye outer corner (2)
            for (size_t i : {0, 1, 2})
                if (!isIn(i, 0, 3))
                    fail(lms, "sellion, nose bridge and eye corner are not the top three");
            if (!(further(0, 2) && further(1, 2)))
                fail(lms, "the eye corner is not behind both nose points");
            // The band test accepts any order among the top three, so the order of these two needs
            // its own check.
            if (!(p[1].y() > p[0].y()))
                fail(lms, "the nose bridge is not the lower of the two front points");
            // then nose tip (3) and nose base (4), the tip further forward
            if (!(isIn(3, 3, 5) && isIn(4, 3, 5) && further(3, 4)))
                fail(lms, "nose tip and nose base are not next, tip forward");
            // Unlike the bands, each lip has one exact rank, so the upper lip must also be above
            // the lower.
            if (byY[5] != 5 || byY[6] != 6)
                fail(lms, "the upper and lower lip are not next");
            if (!(isIn(7, 7, 9) && isIn(8, 7, 9) && further(7, 8)))
                fail(lms, "chin and lower jaw edge are not the lowest two, chin forward");
        }
    }
}

}
