// The Direct3D 11 renderer under Wine: device choice and the transparency fallback, the
// result check, render and capture of a lit sphere compared with the software renderer,
// the cache rebuild rules, the checks before upload, and the CPU side of the caches.
#include "d3d/VyD3dCache.hpp"
#include "d3d/VyDirect3D.hpp"

#include "core/VyOut.hpp"
#include "image/VyImageIoStb.hpp"
#include "test/VyThrowExpect.hpp"
#include "view3d/Vy3dDisplay.hpp"
#include "view3d/VySoftRender.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Checks the D3d renderer by drawing small known scenes into an unshown window and looking at the
// captured pixels, the GPU cache slots or the exceptions raised. Scene holds meshes, posed
// vertices and maps as graph nodes behind one render list; a test changes a node, draws again
// through renderD3d and compares what the caches hold. The caches hang on the entries of that
// list, so a scene serves one live D3d at a time. The size, mip and vertex builders are also
// called directly, without drawing.
String8 const shaderDir = String8(VY_BUILD_DIR) + "/shaders/";

// A hidden top-level window for the swap chain.
struct TestWindow
{
    HWND hwnd = nullptr;
    explicit TestWindow(Vec2UI size)
    {
        // Shared by all instances: a window class name can be registered only once per process,
        // while nearly every test makes its own window.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"VyD3dTestWindow";
            RegisterClassW(&wc);
            registered = true;
        }
        // WS_POPUP has no border or caption, so the client area is exactly the size asked for.
        // Without WS_VISIBLE the window stays off the screen.
        hwnd = CreateWindowExW(0, L"VyD3dTestWindow", L"VyD3dTest", WS_POPUP, 0, 0, int(size[0]), int(size[1]), nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~TestWindow() { DestroyWindow(hwnd); }
};

// A UV sphere of radius 1 with counter-clockwise (outward) triangles and texture coordinates.
Mesh uvSphere(uint32_t nLat, uint32_t nLon)
{
    Mesh mesh;
    // Both loops include their end value, so column nLon repeats the positions of column 0 with u
    // = 1 and the texture does not run backwards across the seam. uvSphere(48, 96) thus has 49 x
    // 97 = 4753 vertices.
    for (uint32_t i = 0; i <= nLat; ++i)
        for (uint32_t j = 0; j <= nLon; ++j) {
            double const th = std::numbers::pi * i / nLat, ph = 2 * std::numbers::pi * j / nLon;
            mesh.verts.push_back(
                Vec3F(float(std::sin(th) * std::cos(ph)), float(std::cos(th)), float(-std::sin(th) * std::sin(ph))));
            mesh.uvs.push_back(Vec2F(float(j) / nLon, 1.0f - float(i) / nLat));
        }
    Surf surf;
    // A row holds nLon + 1 vertices because of the repeated seam column: with nLon = 16, idx(1, 0)
    // is 17.
    auto idx = [&](uint32_t i, uint32_t j) { return i * (nLon + 1) + j; };
    for (uint32_t i = 0; i < nLat; ++i)
        for (uint32_t j = 0; j < nLon; ++j) {
            Vec3UI const tris[2] = {Vec3UI(idx(i, j), idx(i + 1, j), idx(i + 1, j + 1)),
                                    Vec3UI(idx(i, j), idx(i + 1, j + 1), idx(i, j + 1))};
            for (Vec3UI t : tris) {
                Vec3F const a = mesh.verts[t[0]], b = mesh.verts[t[1]], c = mesh.verts[t[2]];
                Vec3F const n = cross(b - a, c - a);
                // In row i = 0 every vertex sits at (0, 1, 0), so the second triangle has two
                // equal corners and a zero cross product. It has no direction to test below.
                if (n.len() == 0.0f)
                    continue; // the poles' null triangles
                // The sphere is centred on the origin, so a + b + c points outwards. A negative
                // product means the winding faces inwards, and swapping two corners turns it
                // round.
                if (dot(n, a + b + c) < 0.0f)
                    std::swap(t[1], t[2]);
                surf.tris.vertInds.push_back(t);
                // Positions and texture coordinates were pushed in step, so one index triple
                // serves both. It is stored after the swap to keep them matched.
                surf.tris.uvInds.push_back(t);
            }
        }
    surf.name = "sphere";
    mesh.name = "sphere";
    mesh.surfaces.push_back(surf);
    return mesh;
}

// A render list of meshes, each with one albedo map input per surface.
struct Scene
{
    GuiPosedMeshes posed;
    std::vector<IPT<Mesh>> meshes;
    // Posed vertices, one node per mesh and apart from the mesh itself, so a test can move one
    // mesh's vertices without touching its Mesh node.
    std::vector<IPT<std::vector<Vec3F>>> verts;
    // One node per surface, counted through all meshes in the order added. maps[k] belongs to mesh
    // k only while each mesh has a single surface.
    std::vector<IPT<ImgRgba8>> maps;
    IPT<std::vector<RendMesh>> list;
    IPT<double> logRelScale = makeIPT(0.0);

    void add(Mesh const & mesh, ImgRgba8 const & map)
    {
        meshes.push_back(makeIPT(mesh));
        verts.push_back(makeIPT(mesh.allVerts()));
        ImgNodes albedo;
        // Each surface gets a node of its own, so one map can be replaced alone. A mesh without
        // surfaces adds none, and the map argument then goes unused.
        for (size_t i = 0; i < mesh.surfaces.size(); ++i) {
            maps.push_back(makeIPT(map));
            albedo.push_back(maps.back());
        }
        posed.addMesh(meshes.back(), verts.back(), albedo);
        // posed.rendMeshes grows with each call, and the node is set to the whole list again, so
        // it holds every mesh added so far.
        list.set(posed.rendMeshes);
    }
};

// Frames the box from -1 to 1 on each axis, which just encloses uvSphere whatever its subdivision.
Camera sphereCamera(Vec2UI size)
{
    CameraParams params;
    params.modelBounds = Mat<double, 3, 2>(-1, 1, -1, 1, -1, 1);
    return params.camera(size);
}

// Both renderers are given these same lights; otherwise their pictures could not be compared
// channel by channel.
Lighting sceneLighting()
{
    Lighting l;
    l.ambient = Vec3F(0.3f, 0.3f, 0.3f);
    // The second vector of each light has length 1: for the other light, 4/9 + 4/9 + 1/9 = 1.
    l.lights = {Light{Vec3F(0.6f, 0.6f, 0.6f), Vec3F(0.0f, 0.0f, 1.0f)},
                Light{Vec3F(0.3f, 0.25f, 0.2f), Vec3F(0.6666667f, 0.6666667f, 0.3333333f)}};
    return l;
}

// Sizes the targets, draws one frame and reads it back, in that order, with one size throughout.
// Several tests ignore the picture and call this only so that the caches are brought up to date.
ImgRgba8 renderD3d(D3d & d3d, Camera const & cam, Vec2UI size, RendOptions const & opts = RendOptions{})
{
    BackgroundImage bg;
    d3d.resize(size);
    d3d.render(bg, sceneLighting(), modelViewMatrix(cam).cast<float>(), projectionMatrix(cam).cast<float>(), size, opts,
               1.0f, false);
    return d3d.capture(size);
}

// Tells the sphere from a black background, ignoring alpha: (4, 4, 4) sums to 12 and is
// background, (5, 4, 4) is covered. It would count every pixel under a brighter clear colour.
bool covered(Rgba8 p) { return int(p[0]) + p[1] + p[2] > 12; }

struct Comparison
{
    // Pixels covered in both pictures divided by pixels covered in either: 90 shared out of 100
    // gives 0.9.
    double iou = 0;
    double meanDiff = 0; // mean absolute channel difference over pixels covered in both
};

// Walks the pixels of a and reads b at the same places, so b must be at least as large.
Comparison compare(ImgRgba8 const & a, ImgRgba8 const & b)
{
    uint64_t both = 0, either = 0;
    double diff = 0;
    for (size_t y = 0; y < a.height(); ++y)
        for (size_t x = 0; x < a.width(); ++x) {
            Rgba8 const pa = a.xy(x, y), pb = b.xy(x, y);
            bool const ca = covered(pa), cb = covered(pb);
            either += ca || cb;
            if (ca && cb) {
                ++both;
                for (size_t ch = 0; ch < 3; ++ch)
                    diff += std::abs(int(pa[ch]) - int(pb[ch]));
            }
        }
    // With nothing covered the results are 0 and 255, the worst values, so two black pictures fail
    // a threshold and nothing is divided by zero. Otherwise the sum is shared over three channels:
    // 12 over 2 pixels gives 12 / 6 = 2.
    return {either ? double(both) / either : 0.0, both ? diff / (3.0 * both) : 255.0};
}

// Writes a picture into the build folder for a person to open; no check reads it back.
void saveForLooking(ImgRgba8 const & img, char const * name) { saveImage(img, String8(VY_BUILD_DIR) + "/" + name); }

// Sends the program's output streams to a string for the life of the object. The destructor puts
// the saved entries back before text is destroyed, also when a failed ASSERT leaves the test
// early, so no stream is left pointing at a dead string.
struct LogCapture
{
    std::ostringstream text;
    std::vector<OutStreamEntry> saved;
    LogCapture() { saved = outStreams.swapEntries({OutStreamEntry{&text, 0}}); }
    ~LogCapture() { outStreams.swapEntries(saved); }
};

size_t countOf(std::string const & hay, std::string const & needle)
{
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count: "aa" is found
    // twice in "aaa".
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        ++n;
    return n;
}

Vec2UI const size(256, 256);

}
}

TEST(D3d, LitSphereAtLevel11_0MatchesTheSoftwareRenderer)
{
    VY_LOCAL::TestWindow win(VY_LOCAL::size);
    VY_LOCAL::Scene scene;
    Mesh sphere = VY_LOCAL::uvSphere(48, 96);
    ImgRgba8 const map(4, 4, Rgba8(200, 150, 90, 255));
    sphere.surfaces[0].material.albedoMap = std::make_shared<ImgRgba8>(map); // the software renderer's map
    scene.add(sphere, map);
    // The fourth argument asks for the 11.1 transparency path. Here it is false, so the device
    // must stay at 11.0.
    D3d d3d(win.hwnd, scene.list, scene.logRelScale, false, VY_LOCAL::shaderDir);
    EXPECT_FALSE(d3d.featureLevel11_1());
    EXPECT_FALSE(d3d.oitActive());
    EXPECT_EQ(d3d.deviceFeatureLevel(), D3D_FEATURE_LEVEL_11_0);

    Camera const cam = VY_LOCAL::sphereCamera(VY_LOCAL::size);
    ImgRgba8 const hard = VY_LOCAL::renderD3d(d3d, cam, VY_LOCAL::size);
    // Stops the test on a wrong size, because compare reads both pictures by the dimensions of the
    // first.
    ASSERT_EQ(hard.dims(), VY_LOCAL::size);
    SoftRendOptions so;
    so.lighting = VY_LOCAL::sceneLighting();
    // Black, like the Direct3D clear colour, since covered() relies on it.
    so.background = RgbaF(0, 0, 0, 255);
    ImgRgba8 const soft = softRender(VY_LOCAL::size, {sphere}, cam.modelview, cam.imageMap, so);
    VY_LOCAL::saveForLooking(hard, "d3d-sphere.png");
    VY_LOCAL::saveForLooking(soft, "soft-sphere.png");
    VY_LOCAL::Comparison const c = VY_LOCAL::compare(hard, soft);
    std::cout << "sphere: IoU " << c.iou << ", mean channel difference " << c.meanDiff << "\n";
    // Two rasterisers may disagree on pixels along the outline, so a small share may differ. The
    // colour check leaves those out, as it uses only pixels covered in both.
    EXPECT_GE(c.iou, 0.98);
    EXPECT_LT(c.meanDiff, 4.0);
    // The background stays the clear colour, opaque.
    EXPECT_EQ(hard.xy(0, 0), Rgba8(0, 0, 0, 255));
}

TEST(D3d, TransparencyFallbackIsTakenOnceAndRendersLikeLevel11_0)
{
    VY_LOCAL::TestWindow win(VY_LOCAL::size);
    VY_LOCAL::Scene scene;
    scene.add(VY_LOCAL::uvSphere(24, 48), ImgRgba8(2, 2, Rgba8(90, 160, 220, 255)));
    Camera const cam = VY_LOCAL::sphereCamera(VY_LOCAL::size);
    // The note is given once, so it is re-armed here; otherwise an earlier test could have used it
    // up and the count below would be 0.
    resetOitFallbackNote();
    VY_LOCAL::LogCapture log;
    // A window replaces its renderer (the caches live in the shared mesh list): one at a time.
    auto first = std::make_unique<D3d>(win.hwnd, scene.list, scene.logRelScale, true, VY_LOCAL::shaderDir);
    ImgRgba8 const a = VY_LOCAL::renderD3d(*first, cam, VY_LOCAL::size);
    // Wine's compiler rejects the transparency shaders: the 11.1 device runs the 11.0 path.
    EXPECT_TRUE(first->featureLevel11_1());
    EXPECT_FALSE(first->oitActive());
    // The first renderer must be gone before the second is built on the same list.
    first.reset();
    auto second = std::make_unique<D3d>(win.hwnd, scene.list, scene.logRelScale, true, VY_LOCAL::shaderDir);
    ImgRgba8 const b = VY_LOCAL::renderD3d(*second, cam, VY_LOCAL::size);
    EXPECT_FALSE(second->oitActive());
    second.reset();
    std::string const text = log.text.str();
    EXPECT_EQ(VY_LOCAL::countOf(text, "order-independent transparency shaders are unavailable"), 1u) << text;
    EXPECT_NE(text.find("dx11_transparent_PS1"), std::string::npos) << text;
    // Not even tried: Wine's compiler would print its syntax errors on the console for each.
    EXPECT_NE(text.find("not compiled under Wine"), std::string::npos) << text;
    EXPECT_EQ(hlslCompileCount(), 0u);

    // A separate scene with equal content gives the 11.0 renderer cache slots that no other
    // renderer has used.
    VY_LOCAL::Scene scene0;
    scene0.add(VY_LOCAL::uvSphere(24, 48), ImgRgba8(2, 2, Rgba8(90, 160, 220, 255)));
    D3d level0(win.hwnd, scene0.list, scene0.logRelScale, false, VY_LOCAL::shaderDir);
    ImgRgba8 const c = VY_LOCAL::renderD3d(level0, cam, VY_LOCAL::size);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, c);
    // Equal pictures could still all be black. compare returns 0 when nothing is covered, so this
    // also proves that a sphere was drawn.
    EXPECT_GE(VY_LOCAL::compare(a, c).iou, 0.999);
}

TEST(D3d, CheckD3dResultRaisesForEveryFailure)
{
    VY_LOCAL::TestWindow win(VY_LOCAL::size);
    VY_LOCAL::Scene scene;
    D3d d3d(win.hwnd, scene.list, scene.logRelScale, false, VY_LOCAL::shaderDir);
    // These codes have the top bit clear, which makes them successes although two of them are not
    // zero.
    for (HRESULT ok : {S_OK, S_FALSE, HRESULT(DXGI_STATUS_OCCLUDED)})
        EXPECT_NO_THROW(d3d.checkD3dResult("x.cpp", 1, ok));
    // All have the top bit set; 0x80000000 is the bare failure bit with no facility or code.
    for (HRESULT bad : {E_FAIL, E_INVALIDARG, E_OUTOFMEMORY, E_NOTIMPL, HRESULT(DXGI_ERROR_INVALID_CALL),
                        HRESULT(DXGI_ERROR_WAS_STILL_DRAWING), HRESULT(0x80000000)}) {
        try {
            d3d.checkD3dResult("dir/VyFile.cpp", 42, bad);
            ADD_FAILURE() << "no exception for " << toHex32(uint32_t(bad));
        }
        catch (ExceptD3dDeviceRemoved const &) {
            // These are failed calls on a working device, so the special type must not appear.
            // Handlers are tried in order, so this one stands before the general one.
            ADD_FAILURE() << "device-removed for " << toHex32(uint32_t(bad));
        }
        catch (VyException const & e) {
            ASSERT_FALSE(e.contexts.empty());
            EXPECT_EQ(e.contexts.back().msg, "D3D HRESULT");
            // Only the file name is kept from the path: "dir/VyFile.cpp" and 42 become
            // "VyFile.cpp:42".
            EXPECT_EQ(e.contexts.back().data, "VyFile.cpp:42:HR=" + toHex32(uint32_t(bad)) + " D3D11.0 noflip");
        }
    }
    // A lost device raises even when the device reports no removal reason.
    for (HRESULT lost : {DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_RESET, DXGI_ERROR_DEVICE_HUNG})
        EXPECT_THROW_MSG(d3d.checkD3dResult("x.cpp", 1, lost), ExceptD3dDeviceRemoved, "D3D Device Removed");
}

TEST(D3d, FragmentStoreIsSizedIn64BitsAndCapped)
{
    // The division rounds down, so the cap times 12 bytes per fragment cannot exceed the byte
    // limit.
    uint64_t const cap = maxOitFragmentBytes / 12;
    EXPECT_EQ(oitFragmentCount(Vec2UI(8, 8)), 8u * 8 * 16);
    // 16 fragments per pixel give 4,915,200 here, or 58,982,400 bytes, still under the cap.
    EXPECT_EQ(oitFragmentCount(Vec2UI(640, 480)), 640u * 480 * 16);
    // 1920 x 1080 x 16 x 12 bytes is 398 MB: capped at the guaranteed resource size.
    EXPECT_EQ(oitFragmentCount(Vec2UI(1920, 1080)), cap);
    // 65536 x 65536 x 16 wraps to 0 in 32 bits.
    EXPECT_EQ(oitFragmentCount(Vec2UI(65536, 65536)), cap);
    EXPECT_LE(oitFragmentCount(Vec2UI(65536, 65536)) * 12, maxOitFragmentBytes);
}

TEST(D3d, TextureMipChains)
{
    struct Case
    {
        Vec2UI in, level0;
        size_t levels;
    };
    // Sides are rounded up to powers of two, then halved until the shorter one is 1: 600 becomes
    // 1024, which takes 11 levels; 16 x 2 is followed by 8 x 1 and stops; 1024 x 512 ends at 2 x 1
    // after 10.
    for (Case const & c : {Case{Vec2UI(1000, 600), Vec2UI(1024, 1024), 11}, Case{Vec2UI(1, 1), Vec2UI(1, 1), 1},
                           Case{Vec2UI(16, 2), Vec2UI(16, 2), 2}, Case{Vec2UI(1024, 512), Vec2UI(1024, 512), 10}}) {
        std::vector<ImgRgba8> const chain = textureMipChain(ImgRgba8(c.in[0], c.in[1], Rgba8(1, 2, 3, 4)));
        EXPECT_EQ(chain.front().dims(), c.level0);
        EXPECT_EQ(chain.size(), c.levels);
        EXPECT_EQ(std::min(chain.back().width(), chain.back().height()), 1u);
    }
    VY_LOCAL::TestWindow win(VY_LOCAL::size);
    VY_LOCAL::Scene scene;
    D3d d3d(win.hwnd, scene.list, scene.logRelScale, false, VY_LOCAL::shaderDir);
    TexturePair const t = d3d.makeTexture(ImgRgba8(1000, 600, Rgba8(9, 9, 9, 255)));
    D3D11_TEXTURE2D_DESC desc{};
    t.texture->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 1024u);
    // The texture takes fewer levels than the full chain of 11 for this image: 8 levels end at
    // 1024 / 128 = 8 pixels a side.
    EXPECT_EQ(desc.MipLevels, 8u);
    EXPECT_THROW_MSG(d3d.makeTexture(ImgRgba8()), VyException, "makeTexture: empty image");
}

TEST(D3d, CachesRebuildWhatChanged)
{
    VY_LOCAL::TestWindow win(VY_LOCAL::size);
    VY_LOCAL::Scene scene;
    Mesh sphere = VY_LOCAL::uvSphere(8, 16);
    // Without a surface point there would be no markers to watch. The three weights add up to 1.
    sphere.surfaces[0].surfPoints.push_back(SurfPoint{3, Vec3F(0.3f, 0.3f, 0.4f), "p"});
    scene.add(sphere, ImgRgba8(2, 2, Rgba8(10, 20, 30, 255)));
    // The same mesh again, so that a change to one can be checked to leave the other's buffers
    // alone.
    scene.add(sphere, ImgRgba8(2, 2, Rgba8(10, 20, 30, 255)));
    D3d d3d(win.hwnd, scene.list, scene.logRelScale, false, VY_LOCAL::shaderDir);
    Camera const cam = VY_LOCAL::sphereCamera(VY_LOCAL::size);
    RendOptions opts;
    opts.surfPoints = true;
    VY_LOCAL::renderD3d(d3d, cam, VY_LOCAL::size, opts);
    std::vector<RendMesh> const & list = scene.list.cref();
    auto snapshot = [&](size_t m) {
        D3dMesh const & dm = d3dMeshOf(list[m]);
        D3dSurf const & ds = d3dSurfOf(list[m].surfs[0]);
        // Tuple order, used by std::get below: 0 surface point markers, 1 vertex points, 2
        // triangles, 3 albedo view. These are copies, so a later draw cannot alter an earlier
        // snapshot.
        return std::tuple(dm.surfPointMarkers, dm.allVertPoints, ds.triangleVerts, ds.albedoTexture.view);
    };
    auto before0 = snapshot(0), before1 = snapshot(1);
    // All four must exist first, or the later "unchanged" checks could pass by comparing nothing
    // with nothing.
    ASSERT_TRUE(std::get<0>(before0) && std::get<1>(before0) && std::get<2>(before0) && std::get<3>(before0));

    VY_LOCAL::renderD3d(d3d, cam, VY_LOCAL::size, opts); // nothing changed
    EXPECT_EQ(snapshot(0), before0);

    scene.logRelScale.set(0.5); // zoom: the markers of every mesh
    VY_LOCAL::renderD3d(d3d, cam, VY_LOCAL::size, opts);
    auto after0 = snapshot(0), after1 = snapshot(1);
    EXPECT_NE(std::get<0>(after0).get(), std::get<0>(before0).get());
    EXPECT_NE(std::get<0>(after1).get(), std::get<0>(before1).get());
    // Marker size depends on the zoom but the triangles do not, so they must be the same buffer as
    // before.
    EXPECT_EQ(std::get<2>(after0).get(), std::get<2>(before0).get());

    // Taken afresh because the zoom step has just replaced the markers.
    before0 = snapshot(0);
    before1 = snapshot(1);
    scene.verts[1].ref()[0] = Vec3F(0.0f, 1.5f, 0.0f); // posed vertices of mesh 1 only
    VY_LOCAL::renderD3d(d3d, cam, VY_LOCAL::size, opts);
    // Mesh 0 keeps everything, while mesh 1 rebuilds what is made from positions and keeps its
    // texture.
    EXPECT_EQ(snapshot(0), before0);
    after1 = snapshot(1);
    EXPECT_NE(std::get<1>(after1).get(), std::get<1>(before1).get());
    EXPECT_NE(std::get<2>(after1).get(), std::get<2>(before1).get());
    EXPECT_EQ(std::get<3>(after1).get(), std::get<3>(before1).get());

    before0 = snapshot(0);
    // Map 0 is mesh 0's, as each sphere has one surface.
    scene.maps[0].set(ImgRgba8()); // an empty map releases the texture
    VY_LOCAL::renderD3d(d3d, cam, VY_LOCAL::size, opts);
    EXPECT_FALSE(std::get<3>(snapshot(0)));
    EXPECT_EQ(std::get<2>(snapshot(0)).get(), std::get<2>(before0).get());

    opts.flatShaded = true; // every surface's triangles
    // Changing opts has no effect until the next draw, so this still records the smooth-shaded
    // buffer. Normals are stored in the triangle vertices, so flat shading needs a new one.
    before0 = snapshot(0);
    VY_LOCAL::renderD3d(d3d, cam, VY_LOCAL::size, opts);
    EXPECT_NE(std::get<2>(snapshot(0)).get(), std::get<2>(before0).get());
}

TEST(D3d, DestructorEmptiesTheCacheSlots)
{
    VY_LOCAL::TestWindow win(VY_LOCAL::size);
    VY_LOCAL::Scene scene;
    scene.add(VY_LOCAL::uvSphere(8, 16), ImgRgba8(2, 2, Rgba8(10, 20, 30, 255)));
    {
        // The inner block ends the renderer's life while the scene lives on, so the slots can be
        // looked at afterwards. The slots themselves remain; only their content goes.
        D3d d3d(win.hwnd, scene.list, scene.logRelScale, false, VY_LOCAL::shaderDir);
        VY_LOCAL::renderD3d(d3d, VY_LOCAL::sphereCamera(VY_LOCAL::size), VY_LOCAL::size);
        EXPECT_FALSE(scene.list.cref()[0].gpuCache->empty());
    }
    EXPECT_TRUE(scene.list.cref()[0].gpuCache->empty());
    EXPECT_TRUE(scene.list.cref()[0].surfs[0].gpuCache->empty());
}

TEST(D3d, MeshesAreValidatedBeforeUpload)
{
    VY_LOCAL::TestWindow win(VY_LOCAL::size);
    VY_LOCAL::Scene scene;
    Mesh bad = VY_LOCAL::uvSphere(8, 16);
    // The 8 x 16 sphere has 9 x 17 = 153 vertices, so the index becomes 160 where 152 is the last
    // valid one.
    bad.surfaces[0].tris.vertInds[5][1] = uint32_t(bad.verts.size() + 7);
    scene.add(bad, ImgRgba8(2, 2, Rgba8(10, 20, 30, 255)));
    // Built outside the try block: the constructor must accept the bad mesh, and the error must
    // come from drawing.
    D3d d3d(win.hwnd, scene.list, scene.logRelScale, false, VY_LOCAL::shaderDir);
    for (int attempt = 0; attempt < 2; ++attempt) { // raised again, never drawn half-built
        try {
            VY_LOCAL::renderD3d(d3d, VY_LOCAL::sphereCamera(VY_LOCAL::size), VY_LOCAL::size);
            ADD_FAILURE() << "a bad index was uploaded";
        }
        catch (VyException const & e) {
            EXPECT_EQ(e.contexts.back().msg, "Mesh cannot be drawn");
        }
    }
}

TEST(D3d, EmptyMeshGetsNoBuffers)
{
    VY_LOCAL::TestWindow win(VY_LOCAL::size);
    VY_LOCAL::Scene scene;
    scene.add(Mesh(), ImgRgba8());
    D3d d3d(win.hwnd, scene.list, scene.logRelScale, false, VY_LOCAL::shaderDir);
    RendOptions opts;
    // Every overlay is switched on, so each is asked to draw a mesh that has nothing to show.
    opts.surfPoints = opts.allVerts = opts.markedVerts = opts.wireframe = true;
    ImgRgba8 const img = VY_LOCAL::renderD3d(d3d, VY_LOCAL::sphereCamera(VY_LOCAL::size), VY_LOCAL::size, opts);
    EXPECT_EQ(img.xy(128, 128), Rgba8(0, 0, 0, 255));
    D3dMesh const & dm = d3dMeshOf(scene.list.cref()[0]);
    EXPECT_FALSE(dm.allVertPoints || dm.surfPointMarkers || dm.markedVertPoints);
}

TEST(D3d, TriangleVerticesAreReversedWithFlatQuadNormals)
{
    Mesh mesh;
    // Four corners of a square in the plane z = 0 and a fifth vertex off it, so the triangle's
    // normal differs from the quad's.
    mesh.verts = {Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(1, 1, 0), Vec3F(0, 1, 0), Vec3F(2, 0, 1)};
    mesh.uvs = {Vec2F(0, 0), Vec2F(1, 0), Vec2F(1, 1), Vec2F(0, 1), Vec2F(0.5f, 0.25f)};
    Surf surf;
    surf.tris.vertInds = {Vec3UI(1, 4, 2)};
    surf.tris.uvInds = {Vec3UI(1, 4, 2)};
    surf.quads.vertInds = {Mat<uint32_t, 4, 1>(0, 1, 2, 3)};
    surf.quads.uvInds = {Mat<uint32_t, 4, 1>(0, 1, 2, 3)};
    mesh.surfaces = {surf};
    MeshNormals const normals = cVertNormals(mesh.surfaces, mesh.verts);
    std::vector<D3dVertex> const flat = buildTriangleVerts(mesh.verts, normals, mesh, 0, true);
    // 3 vertices for the triangle, then 2 x 3 for the halves of the quad.
    ASSERT_EQ(flat.size(), 9u);
    // Triangle [1, 4, 2] comes as 2, 4, 1 with (u, 1 - v).
    EXPECT_EQ(flat[0].pos, mesh.verts[2]);
    EXPECT_EQ(flat[1].pos, mesh.verts[4]);
    EXPECT_EQ(flat[2].pos, mesh.verts[1]);
    EXPECT_EQ(flat[1].uv, Vec2F(0.5f, 0.75f));
    // Both halves of the quad carry the quad's normal.
    for (size_t k = 3; k < 9; ++k)
        EXPECT_EQ(flat[k].normal, normals.surfs[0].quads[0]);
    // Second half [2, 3, 0] reversed: 0, 3, 2.
    EXPECT_EQ(flat[6].pos, mesh.verts[0]);
    EXPECT_EQ(flat[8].pos, mesh.verts[2]);
    std::vector<D3dVertex> const smooth = buildTriangleVerts(mesh.verts, normals, mesh, 0, false);
    // The reversed triangle ends with vertex 1, which carries its own vertex normal when shading
    // is smooth.
    EXPECT_EQ(smooth[2].normal, normals.vertNormals[1]);
    // Two vertices per edge: 3 edges for the triangle and 4 for the quad, whose diagonal is not
    // drawn.
    EXPECT_EQ(buildLineVerts(mesh.verts, mesh.surfaces[0]).size(), 6u + 8u);

    // Surface points: 60 vertices each, around the point.
    mesh.surfaces[0].surfPoints = {SurfPoint{0, Vec3F(1, 0, 0), "a"}, SurfPoint{2, Vec3F(0, 0, 1), "b"}};
    MarkerMesh marker;
    TriSurf const ico = icosahedron();
    marker.verts = ico.verts;
    marker.tris = ico.tris;
    std::vector<D3dVertex> const markers = buildSurfPointMarkers(mesh.verts, mesh, marker.verts, marker.tris, 0.5f);
    // An icosahedron has 20 faces, so each of the two points takes 20 x 3 = 60 vertices.
    ASSERT_EQ(markers.size(), 120u);
    // Point "a" puts all its weight on the first corner of face 0, [1, 4, 2], which is vertex 1.
    // The marker's corners lie at the given scale of 0.5 from it.
    EXPECT_NEAR((markers[0].pos - mesh.verts[1]).len(), 0.5f, 1e-5f);
    // Faces are counted with triangles first, then quad halves, so face 2 is the half [2, 3, 0],
    // and its third corner is vertex 0.
    EXPECT_NEAR((markers[60].pos - mesh.verts[0]).len(), 0.5f, 1e-5f);
}

TEST(D3d, GpuListNamesTheAdapters)
{
    std::vector<String8> const gpus = listGpus();
    ASSERT_FALSE(gpus.empty());
    // rfind with start 0 can match only at the beginning, so this tests the prefix.
    EXPECT_EQ(gpus[0].as_utf8().rfind("Adapter0: ", 0), 0u) << gpus[0];
    EXPECT_EQ(describeGpus(), gpus[0]);
}
