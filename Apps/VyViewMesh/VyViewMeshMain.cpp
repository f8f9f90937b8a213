// The mesh viewer as a program, instrumented for scripts/view3d-test.py:
//
//   VyViewMesh.exe <mesh file> <output folder> [<shader folder>]
//
// The shader folder is used only when no data directory is found (a tree whose data has not
// been generated).
// Shows the mesh in the viewer's pane tree (the one viewMesh runs) and, for the test,
// writes <output folder>/values.txt (camera inputs, viewport, the first mesh's counts) after
// every update pass that changed them and windows.txt (every window with its class, text and
// screen rectangle) every 100 ms. It acts on <output folder>/request.txt, one command a line:
// "drop <path>" posts WM_DROPFILES with that path to the 3D window; "capture <w> <h>" renders
// the view at that size into capture.png; "quit" closes the main window. When the window closes it saves the edited first
// mesh to <output folder>/returned.vymesh.

#include "core/VyOut.hpp"
#include "d3d/VyDirect3D.hpp"
#include "d3d/VyGui3dWin.hpp"
#include "export/Vy3dMeshSave.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "platform/VyFileSys.hpp"
#include "platform/VyProcessEnd.hpp"
#include "view3d/VyMeshViewer.hpp"
#include "win/VyGuiWin.hpp"
#include "win/VyGuiWinDump.hpp"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <iostream>
#include <sstream>

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 g_outDir;
MeshViewer * g_viewer = nullptr;
String8 g_lastValues;

String8 windowClass(HWND hwnd)
{
    wchar_t cls[256] = {};
    GetClassNameW(hwnd, cls, 255);
    return fromWide(cls, wcslen(cls));
}

HWND view3dWindow()
{
    for (HWND hwnd : threadWindows())
        if (windowClass(hwnd).as_utf8().find("Gui3dWin") != std::string::npos)
            return hwnd;
    return nullptr;
}

// WM_DROPFILES as the shell would send it: a DROPFILES block followed by the path.
void postDrop(String8 const & path)
{
    HWND const target = view3dWindow();
    VY_ASSERT_M(target != nullptr, "no 3D window to drop on");
    std::wstring const wide = toWide(path);
    size_t const bytes = sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t);
    HGLOBAL const mem = GlobalAlloc(GHND, bytes);
    auto * drop = static_cast<DROPFILES *>(GlobalLock(mem));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char *>(drop) + sizeof(DROPFILES), wide.c_str(), wide.size() * sizeof(wchar_t));
    GlobalUnlock(mem);
    PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
}

void handleRequests()
{
    String8 const path = g_outDir + "/request.txt";
    if (!tryOpenFile(path, false))
        return;
    std::istringstream lines(loadRawString(path).as_utf8());
    // The file goes only when its requests are done (or failed): the script waits for it to
    // go and then reads their results.
    struct RemoveWhenDone
    {
        String8 const & path;
        ~RemoveWhenDone()
        {
            try {
                deleteFile(path);
            }
            catch (...) {
            }
        }
    } const removeWhenDone{path};
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("drop ", 0) == 0)
            postDrop(String8(line.substr(5)));
        else if (line == "quit")
            closeMainWindow();
        else if (line.rfind("capture ", 0) == 0) {
            std::istringstream args(line.substr(8));
            unsigned w = 0, h = 0;
            args >> w >> h;
            ImgRgba8 const img = g_viewer->view->capture->fn(Vec2UI(w, h), false);
            saveImage(img, g_outDir + "/capture.png");
        }
    }
}

// Runs the script's requests after each window dump; a failed request is reported in a
// file the script reads.
void handleRequestsReported()
{
    try {
        handleRequests();
    }
    catch (VyException const & e) {
        saveRawString(e.englishMessage(), g_outDir + "/request-error.txt", false);
    }
    catch (...) {
    }
}

String8 values(MeshViewer const & v)
{
    std::ostringstream oss;
    Gui3d const & view = *v.view;
    Mesh const & mesh = v.meshes[0].cref();
    Quaternion<double> const & q = view.pose.cref();
    oss << "pose=" << q.real << "," << q.imag[0] << "," << q.imag[1] << "," << q.imag[2];
    oss << "\npan=" << view.pan.cref() << "\ntilt=" << view.tilt.cref() << "\nlogRelScale=" << view.logRelScale.cref()
        << "\nrelTrans=" << view.relTrans.cref()[0] << "," << view.relTrans.cref()[1]
        << "\nviewport=" << view.viewport.cref()[0] << "," << view.viewport.cref()[1] << "\nverts=" << mesh.verts.size()
        << "\nmarked=" << mesh.markedVerts.size() << "\nsurfaces=";
    for (size_t i = 0; i < mesh.surfaces.size(); ++i)
        oss << (i ? ";" : "") << mesh.surfaces[i].numTris() << "/" << mesh.surfaces[i].numQuads();
    oss << "\nsurfPoints=" << mesh.numSurfPoints() << "\nshown=" << v.shown.cref().size() << "\n";
    return String8(oss.str());
}

int runViewMesh()
{
    try {
        std::vector<String8> const args = commandLineArgs();
        if (args.size() < 3) {
            std::cerr << "usage: VyViewMesh <mesh file> <output folder>" << std::endl;
            return 2;
        }
        String8 const meshPath = args[1];
        g_outDir = args[2];
        if (args.size() > 3 && dataDir(false).empty())
            setShaderDirOverride(args[3]);
        createDirectory(g_outDir + "/settings");
        MeshViewer viewer = makeMeshViewer({loadMesh(meshPath)}, false, meshPath, g_outDir + "/settings/");
        g_viewer = &viewer;
        installGui3dWin();
        GuiOptions options;
        options.updateHook = [&viewer]() {
            String8 const now = values(viewer);
            if (now != g_lastValues) {
                saveRawString(now, g_outDir + "/values.txt", false);
                g_lastValues = now;
            }
        };
        options.defaultWidth = 1000;
        options.defaultHeight = 700;
        startWindowDump(g_outDir + "/windows.txt", &handleRequestsReported);
        guiStartImpl(makeIPT(String8("Veyrane SDK viewMesh")), viewer.root, g_outDir + "/settings/viewMesh", options);
        // Each step of the end in the log, so that a check that sees the viewer not end can
        // tell whether its window's loop and panes had ended.
        outStreams << outEndl << "VyViewMesh: the main window and its panes have ended" << std::flush;
        saveMergeMesh({viewer.meshes[0].cref()}, g_outDir + "/returned.vymesh", "png");
        outStreams << outEndl << "VyViewMesh: returned.vymesh written" << std::flush;
        g_viewer = nullptr;
        return 0;
    }
    catch (VyException const & exc) {
        std::cerr << "VyViewMesh: " << exc.englishMessage() << std::endl;
    }
    catch (std::exception const & exc) {
        std::cerr << "VyViewMesh: " << exc.what() << std::endl;
    }
    return 1;
}

}
}

}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { Vy::endProcessNow(Vy::VY_LOCAL::runViewMesh()); }
