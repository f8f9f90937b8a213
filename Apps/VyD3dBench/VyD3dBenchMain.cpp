// Frame times of the Direct3D renderer on a sphere of about 102,000 triangles in an
// 800 x 600 window: frames that only draw, and frames after a slider move (new posed
// vertices: pose, normals, vertex list and buffer rebuilt), and frames shown by copy as the
// 3D window does under Wine (read back through the kept staging texture, then drawn into
// the window with StretchDIBits). The GPU is waited for by reading the frame back after the
// timed frames.
//
//   VyD3dBench.exe [<shader folder>]      (default: the data directory's)

#include "d3d/VyDirect3D.hpp"
#include "d3d/VyFrameCopy.hpp"
#include "view3d/Vy3dDisplay.hpp"

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>

using namespace Vy;

int main(int argc, char ** argv)
{
    try {
        Vec2UI const size(800, 600);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VyD3dBench";
        RegisterClassW(&wc);
        HWND const hwnd = CreateWindowExW(0, L"VyD3dBench", L"VyD3dBench", WS_POPUP, 0, 0, int(size[0]), int(size[1]),
                                          nullptr, nullptr, wc.hInstance, nullptr);
        uint32_t const nl = 160, nq = 320;
        Mesh m;
        for (uint32_t i = 0; i <= nl; ++i)
            for (uint32_t j = 0; j <= nq; ++j) {
                double const th = 3.14159265358979 * i / nl, ph = 2 * 3.14159265358979 * j / nq;
                m.verts.push_back(Vec3F(float(std::sin(th) * std::cos(ph)), float(std::cos(th)),
                                        float(-std::sin(th) * std::sin(ph))));
            }
        Surf s;
        for (uint32_t i = 0; i < nl; ++i)
            for (uint32_t j = 0; j < nq; ++j) {
                uint32_t const a = i * (nq + 1) + j, b = a + nq + 1;
                s.tris.vertInds.push_back(Vec3UI(a, b, b + 1));
                s.tris.vertInds.push_back(Vec3UI(a, b + 1, a + 1));
            }
        m.surfaces.push_back(s);
        GuiPosedMeshes posed;
        IPT<Mesh> const mesh = makeIPT(m);
        IPT<std::vector<Vec3F>> const verts = makeIPT(m.verts);
        posed.addMeshNoMaps(mesh, verts, 1);
        IPT<std::vector<RendMesh>> const list = makeIPT(posed.rendMeshes);
        IPT<double> const zoom = makeIPT(0.0);
        D3d d3d(hwnd, list, zoom, false, argc > 1 ? String8(argv[1]) : String8());
        d3d.resize(size);
        CameraParams params;
        params.modelBounds = Mat<double, 3, 2>(-1, 1, -1, 1, -1, 1);
        Camera const cam = params.camera(size);
        BackgroundImage bg;
        Lighting lighting;
        lighting.ambient = Vec3F(0.3f, 0.3f, 0.3f);
        lighting.lights = {Light{Vec3F(0.7f, 0.7f, 0.7f), Vec3F(0, 0, 1)}};
        Mat44F const modelView = modelViewMatrix(cam).cast<float>();
        Mat44F const projection = projectionMatrix(cam).cast<float>();
        HDC const dc = GetDC(hwnd);
        ImgRgba8 shown;
        FrameBlitter blitter;
        bool byCopy = false;
        auto frame = [&]() {
            d3d.render(bg, lighting, modelView, projection, size, RendOptions{}, 1.0f, false);
            if (byCopy) {
                d3d.captureInto(size, shown);
                blitter.draw(dc, shown);
            } else
                d3d.present();
        };
        using Clock = std::chrono::steady_clock;
        auto run = [&](char const * what, int count, bool slider) {
            for (int i = 0; i < 3; ++i)
                frame();
            d3d.capture(size);
            auto const t0 = Clock::now();
            for (int i = 0; i < count; ++i) {
                if (slider)
                    verts.ref()[size_t(i) % m.verts.size()][0] += 1e-4f;
                frame();
            }
            d3d.capture(size);
            double const ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / count;
            std::printf("%s: %.2f ms per frame (%d frames, %zu triangles, %ux%u)\n", what, ms, count,
                        s.tris.vertInds.size(), size[0], size[1]);
        };
        run("draw only", 60, false);
        run("after a slider move", 30, true);
        byCopy = true;
        run("draw, read back and copy to the window", 60, false);
        // The read-back and copy alone, on a frame already drawn.
        {
            auto const t0 = Clock::now();
            int const count = 60;
            for (int i = 0; i < count; ++i) {
                d3d.captureInto(size, shown);
                blitter.draw(dc, shown);
            }
            double const ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / count;
            std::printf("read back and copy only: %.2f ms per frame (%ux%u)\n", ms, size[0], size[1]);
        }
        ReleaseDC(hwnd, dc);
        DestroyWindow(hwnd);
        return 0;
    }
    catch (VyException const & e) {
        std::fprintf(stderr, "VyD3dBench: %s\n", e.englishMessage().c_str());
    }
    return 1;
}
