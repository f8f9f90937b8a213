// D3d: the Direct3D 11 renderer of one 3D window. It owns the device, its immediate context
// and the window's swap chain, the render targets, the shaders, the fixed pipeline states,
// the default textures and palette, and the fragment buffers of order-independent
// transparency; it keeps its per-mesh vertex buffers and textures in the cache slots of the
// render meshes it draws (VyD3dCache.cpp) and draws, resizes, captures and presents frames
// (VyD3dRender.cpp).
//
// Device choice: with tryFeatureLevel11_1 the level 11.1 hardware device with a flip-discard
// swap chain is tried first, then with a discard one; then always 11.0 on hardware, WARP and
// the reference driver. Order-independent transparency runs only on an 11.1 device whose
// three transparency shaders exist: read from the data directory's compiled files, or, when
// those files are absent, compiled at run time from the sources built into the program (once
// per process, and never under Wine, whose compiler cannot compile them). Without them the
// renderer drops to the 11.0 path (transparent surfaces drawn after
// the opaque ones, unsorted) and says so once per process on the log.
//
// Failures: every tested Direct3D and DXGI result goes through checkD3dResult, which raises
// for every failing HRESULT: ExceptD3dDeviceRemoved for a lost device, "D3D HRESULT" with
// the feature level and swap mode otherwise. Shader creation failures raise "Windows
// HRESULT". A constructor that raises releases everything it made.
//
// One renderer at a time per mesh list: the caches live in the list's shared slots, so a
// window destroys its old renderer (which empties them) before drawing with a new one.
//
// Hand-over (detach, then attach): a renderer outlives its window and mesh list and serves
// the next window (the main window built again after a settings reset), which then makes no
// device, shaders or states of its own. Making them and drawing a new device's first frame
// held the GUI thread 250-600 ms under Wine; the hand-over costs a few milliseconds.
// GUI thread only; the device is created without the multithread flags.
#ifndef VY_DIRECT3D_HPP
#define VY_DIRECT3D_HPP

#include "core/VyException.hpp"
#include "d3d/VyComRef.hpp"
#include "dataflow/VyDataflow.hpp"
#include "view3d/Vy3dCamera.hpp"
#include "view3d/VyBackgroundImage.hpp"
#include "view3d/VyLighting.hpp"
#include "view3d/VyRendMesh.hpp"
#include "view3d/VyRendOptions.hpp"
#include "view3d/VyRendVerts.hpp"

#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Vy {

// A device that was removed, reset or hung: the window makes a new renderer.
struct ExceptD3dDeviceRemoved : VyException
{
    ExceptD3dDeviceRemoved() : VyException("D3D Device Removed") {}
};

// A 2D texture and its shader-resource view: both present or both absent.
struct TexturePair
{
    ComRef<ID3D11Texture2D> texture;
    ComRef<ID3D11ShaderResourceView> view;

    explicit operator bool() const { return bool(view); }
    void reset()
    {
        view.reset();
        texture.reset();
    }
};

// Vertex shader, pixel shader and input layout. Binding: triangle list, layout, shaders.
struct ShaderSet
{
    ComRef<ID3D11VertexShader> vertexShader;
    ComRef<ID3D11PixelShader> pixelShader;
    ComRef<ID3D11InputLayout> inputLayout;
};

// 2 x 2 single-colour textures of one palette colour (view3d/VyRendPalette.hpp).
struct D3dPaletteEntry
{
    TexturePair pale;        // opaque light colour
    TexturePair translucent; // the light colour with alpha 127
    TexturePair dark;        // opaque darker colour
};

// The unit icosahedron drawn at each surface point; a vertex is its own outward normal.
struct MarkerMesh
{
    std::vector<Vec3F> verts;
    std::vector<Vec3UI> tris;
};

// The vertex record of every vertex buffer (view3d/VyRendVerts.hpp).
using D3dVertex = RendVertex;

// The largest number of bytes the transparency fragment store may take, whatever the
// window size: the store is sized for 16 fragments of 12 bytes per pixel on average, in
// 64-bit arithmetic, and capped at the resource size every Direct3D 11 device must accept
// (128 MB). A full store drops further fragments (the shader bounds its counter).
inline constexpr uint64_t maxOitFragmentBytes = uint64_t(D3D11_REQ_RESOURCE_SIZE_IN_MEGABYTES_EXPRESSION_A_TERM) << 20;
// Fragment count of the store for a target of that size: width x height x 16, at most the
// cap above divided by the 12-byte stride. Never 0 for a non-empty target.
uint64_t oitFragmentCount(Vec2UI size);

class D3d
{
public:
    static constexpr uint32_t maxBackgroundSize = maxBackgroundSide;

    // Makes everything for the window. shaderDir: the folder of the compiled shader files,
    // ending with a separator; empty: the data directory's "base/shaders/".
    D3d(HWND window, NPT<std::vector<RendMesh>> const & meshes, NPT<double> const & logRelScale,
        bool tryFeatureLevel11_1, String8 const & shaderDir = String8());
    // Empties the cache slot of every render mesh and surface, then releases everything.
    ~D3d();
    D3d(D3d const &) = delete;
    D3d & operator=(D3d const &) = delete;

    // Lets go of the window and the mesh list before the window goes: empties the caches of
    // the list's meshes and drops the list, the scale input and the background texture.
    // keepSwapChain: the swap chain draws into a window that stays (a hidden swap window
    // handed over with the renderer); otherwise the swap chain and its targets are released.
    void detach(bool keepSwapChain);
    // Serves a new window and mesh list after detach; without a swap chain one is made for
    // 'window' with the swap effect of the device's creation (8 x 8 until the next resize).
    void attach(HWND window, NPT<std::vector<RendMesh>> const & meshes, NPT<double> const & logRelScale);

    // Raises for every failing HRESULT (see the header comment); returns for success codes.
    void checkD3dResult(char const * file, int line, HRESULT hr) const;

    // (Re)makes the render-target view, depth buffer and, with transparency, the fragment
    // buffers for that size.
    void makeTargets(Vec2UI size);
    TexturePair makeTexture(ImgRgba8 const & image) const;

    // One frame into the back buffer (VyD3dRender.cpp).
    void render(BackgroundImage const & background, Lighting const & lighting, Mat44F const & modelView,
                Mat44F const & projection, Vec2UI viewport, RendOptions const & options, float detailStrength,
                bool transparentBackground);
    void present();
    void resize(Vec2UI size);
    // The back buffer's pixels; size must be the back buffer's size. Raises (never returns
    // an empty or zero image as success) when the device is lost.
    ImgRgba8 capture(Vec2UI size);
    // The same into an image that is reused when it already has that size; the staging
    // texture of the read-back is kept between calls (one per frame when frames are shown
    // by copying, see VyGui3dWin.hpp).
    void captureInto(Vec2UI size, ImgRgba8 & img);
    void updateBackground(BackgroundImage const & background);

    // The frame's cache refresh (VyD3dCache.cpp): rebuilds what changed since last frame.
    void updateCaches(RendOptions const & options);

    bool featureLevel11_1() const { return m_featureLevel11_1; }
    bool flipSwap() const { return m_flipSwap; }
    // Order-independent transparency is in use (11.1 device and its shaders).
    bool oitActive() const { return m_featureLevel11_1 && bool(m_oitFragmentView); }
    D3D_FEATURE_LEVEL deviceFeatureLevel() const;
    ID3D11Device * device() const { return m_device.get(); }
    std::vector<D3dPaletteEntry> const & palette() const { return m_palette; }
    MarkerMesh const & markerMesh() const { return m_markerMesh; }
    Vec3F meshExtents() const;
    Vec2UI targetSize() const { return m_targetSize; }

    // Vertex buffer of the vertices (default usage, no CPU access); empty list: absent.
    ComRef<ID3D11Buffer> makeVertexBuffer(std::vector<D3dVertex> const & verts) const;

private:
    struct Frame;

    void bindNodes(NPT<std::vector<RendMesh>> const & meshes, NPT<double> const & logRelScale);
    void emptyCacheSlots();
    void makeDeviceAndSwapChain(HWND window, bool tryFeatureLevel11_1);
    void makeSwapChain(HWND window);
    void makeShaders(String8 const & shaderDir);
    void makeStates();
    void makeDefaultTextures();
    TexturePair makeColourTexture(Rgba8 colour) const;
    void releaseTargets();

    void bindShaders(ShaderSet const & set);
    void setConstants(Frame & frame, Vec3F const & ambient, float ambientAlpha, std::vector<Light> const & lights,
                      Mat44F const & modelView, Mat44F const & projection, float extra);
    void setFlatConstants(Frame & frame, Vec3F const & colour, Mat44F const & modelView, Mat44F const & projection,
                          float extra);
    void setTextures(ID3D11ShaderResourceView * albedo, ID3D11ShaderResourceView * material,
                     ID3D11ShaderResourceView * detail);
    void setRasterizer(Frame & frame, D3D11_FILL_MODE fill, bool cullBack, bool depthBias);
    void drawSurfaces(std::vector<RendMesh> const & meshes, RendOptions const & options, bool transparentPass);
    void drawBackground(Frame & frame, BackgroundImage const & background, Vec2UI viewport, bool inFront);

    bool m_featureLevel11_1 = false;
    bool m_flipSwap = false;
    NPT<std::vector<RendMesh>> m_rendMeshes;
    NPT<double> m_logRelScale;
    std::shared_ptr<DirtyFlag> m_scaleDirty;
    OPT<Vec3F> m_meshExtents;
    ComRef<ID3D11Device> m_device;
    ComRef<ID3D11DeviceContext> m_context;
    ComRef<IDXGISwapChain> m_swapChain;
    ComRef<ID3D11RenderTargetView> m_renderTargetView;
    ComRef<ID3D11Texture2D> m_depthTexture;
    ComRef<ID3D11DepthStencilView> m_depthStencilView;
    TexturePair m_greyMap;
    TexturePair m_blackMap;
    TexturePair m_whiteMap;
    std::vector<D3dPaletteEntry> m_palette;
    TexturePair m_neutralDetailMap;
    ComRef<ID3D11DepthStencilState> m_depthDefault;
    ComRef<ID3D11DepthStencilState> m_depthOff;
    ComRef<ID3D11DepthStencilState> m_depthTestOnly;
    ComRef<ID3D11BlendState> m_blendOpaque;
    ComRef<ID3D11BlendState> m_blendNoColour;
    ComRef<ID3D11BlendState> m_blendAlpha;
    MarkerMesh m_markerMesh;
    TexturePair m_backgroundTexture;
    bool m_lastFlatShaded = false;
    ComRef<ID3D11Texture2D> m_oitHeadTexture;
    ComRef<ID3D11UnorderedAccessView> m_oitHeadView;
    ComRef<ID3D11Buffer> m_oitFragmentBuffer;
    ComRef<ID3D11UnorderedAccessView> m_oitFragmentView;
    ShaderSet m_opaqueShaders;
    ShaderSet m_oitAppendShaders;
    ShaderSet m_oitResolveShaders;
    Vec2UI m_targetSize;
    ComRef<ID3D11Texture2D> m_staging; // CPU-readable copy of the back buffer, kept between read-backs
    D3D11_TEXTURE2D_DESC m_stagingDesc{};
};

// The folder renderers made without a shader folder read their compiled shaders from, in
// place of the data directory's "base/shaders/" (empty: the data directory). For programs
// run from a build tree without generated data.
void setShaderDirOverride(String8 const & dir);

// Lets the next renderer that falls back from transparency say so again (for tests).
void resetOitFallbackNote();
// How many HLSL sources this process has compiled at run time (for tests).
uint32_t hlslCompileCount();

// One line per DXGI adapter: "Adapter" + index + ": " + description. Empty without DXGI.
std::vector<String8> listGpus();
// listGpus as it was at its first call in the process: asking DXGI took 0.1 s and more
// under Wine, and every 3D view of every build of the main window asked. Any thread.
std::vector<String8> const & listedGpus();
// The first line of listedGpus, or "No GPUs detected".
String8 describeGpus();

#define VY_D3D(d3d, expr) (d3d).checkD3dResult(__FILE__, __LINE__, (expr))

}

#endif
