// The renderer's fixed equipment: device and swap chain, targets, shaders, states, default
// textures, palette and marker mesh; the result check; the GPU list.

#include "d3d/VyDirect3D.hpp"

#include "core/VyOut.hpp"
#include "d3d/VyD3dCache.hpp"
#include "d3d/VyD3dShaderSources.hpp"
#include "d3d/VyFrameCopy.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFile.hpp"
#include "math/VyMath.hpp"
#include "mesh/Vy3dMesh.hpp"
#include "platform/VyFileSys.hpp"
#include "view3d/VyRendPalette.hpp"
#include "view3d/VySurfPointMarkers.hpp"

#include <d3dcompiler.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

// One combination of feature level, driver and swap effect for makeDeviceAndSwapChain() to try.
struct Attempt
{
    D3D_FEATURE_LEVEL level;
    D3D_DRIVER_TYPE driver;
    DXGI_SWAP_EFFECT effect;
};

// The swap chain of a window: two 8 x 8 buffers until the first resize.
DXGI_SWAP_CHAIN_DESC swapChainDesc(HWND window, DXGI_SWAP_EFFECT effect)
{
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = 8;
    desc.BufferDesc.Height = 8;
    desc.BufferDesc.RefreshRate = {60, 1};
    // Four bytes per pixel, which captureInto() relies on when it copies rows of width * 4 bytes.
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    // One sample per pixel: flip-model swap chains do not allow multisampling, and they also need
    // at least the two buffers set below.
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = effect;
    return desc;
}

// Shared by all renderers of the process, so that the notice is printed once however many windows
// fall back.
std::atomic<bool> oitFallbackNoted{false};

void noteOitFallback(String8 const & reason)
{
    // The exchange tests and sets in one step, so if two threads arrive together just one of them
    // prints.
    if (oitFallbackNoted.exchange(true))
        return;
    outStreams << outEndl << "Direct3D: the order-independent transparency shaders are unavailable (" << reason
               << "); transparent surfaces are drawn after the opaque ones without per-pixel ordering" << std::flush;
}

String8 blobString(ID3DBlob * blob)
{
    // The length is passed explicitly because compiled shader code contains zero bytes, at which a
    // plain C string would end.
    return String8(std::string(static_cast<char const *>(blob->GetBufferPointer()), blob->GetBufferSize()));
}

// Counts attempts, failed ones included, for hlslCompileCount().
std::atomic<uint32_t> hlslCompiles{0};

// Compiles one built-in HLSL source; an empty result with the compiler's message on failure.
ComRef<ID3DBlob> compileHlsl(char const * source, char const * name, char const * profile, String8 & message)
{
    ++hlslCompiles;
    ComRef<ID3DBlob> code;
    ComRef<ID3DBlob> errors;
    HRESULT const hr = D3DCompile(source, std::strlen(source), name, nullptr, nullptr, "main", profile,
                                  D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.put(), errors.put());
    // The error blob is looked at only on failure, since a successful compile may also fill it
    // with warnings.
    if (FAILED(hr) || !code) {
        message = String8(name) + ": HR=" + toHex32(uint32_t(hr));
        if (errors)
            message += " " + blobString(errors.get());
        // Makes an empty result the one sign of failure that callers have to test.
        code.reset();
    }
    return code;
}

// The transparency shaders' built-in sources, compiled at most once per process (every 3D
// window's renderer, the scan page's too, takes the same result): the code of each, or why
// there is none. Under Wine they are not compiled at all: its HLSL compiler rejects the
// unordered-access resources they write (and prints its syntax errors on the console).
struct BuiltInOit
{
    // In the order of oitSources. An empty entry means that this shader has no built-in code, and
    // failure then tells why.
    String8 code[3];
    String8 failure;
};

struct OitSource
{
    char const * file;
    char const * hlsl;
    char const * profile;
};

// makeShaders() depends on this order: 0 is the pixel shader that records fragments, 1 and 2 are
// the vertex and pixel shaders of the resolve pass.
OitSource const oitSources[3] = {{"dx11_transparent_PS1", hlsl_dx11_transparent_PS1, "ps_5_0"},
                                 {"dx11_transparent_VS", hlsl_dx11_transparent_VS, "vs_5_0"},
                                 {"dx11_transparent_PS2", hlsl_dx11_transparent_PS2, "ps_5_0"}};

BuiltInOit compileBuiltInOit()
{
    BuiltInOit out;
    if (runningUnderWine()) {
        out.failure = String8(oitSources[0].file) + " and the others: not compiled under Wine, whose HLSL compiler "
                                                    "cannot compile their unordered-access resources";
        return out;
    }
    for (size_t i = 0; i < 3; ++i) {
        ComRef<ID3DBlob> const blob =
            compileHlsl(oitSources[i].hlsl, oitSources[i].file, oitSources[i].profile, out.failure);
        // Stops at the first failure: if entry 1 does not compile, entry 0 keeps its code, entries
        // 1 and 2 stay empty, and the message is about entry 1.
        if (!blob)
            return out;
        out.code[i] = blobString(blob.get());
    }
    return out;
}

BuiltInOit const & builtInOit()
{
    // A function-local static is initialised once even when several threads arrive together. A
    // failure is kept as well, so it is not tried again in this process.
    static BuiltInOit const compiled = compileBuiltInOit();
    return compiled;
}

}
}

// Lets the notice be printed again; the stored compile result is not affected.
void resetOitFallbackNote() { VY_LOCAL::oitFallbackNoted = false; }

uint32_t hlslCompileCount() { return VY_LOCAL::hlslCompiles; }

namespace {
namespace VY_LOCAL {

String8 & shaderDirOverride()
{
    // Created on first use, so the order in which global objects are initialised does not matter.
    static String8 dir;
    return dir;
}

}
}

// Read when a renderer is constructed without a directory of its own; renderers that already exist
// keep their shaders.
void setShaderDirOverride(String8 const & dir) { VY_LOCAL::shaderDirOverride() = dir; }

// Plans for 16 transparent fragments per pixel at 12 bytes each: 8 x 8 pixels ask for 1024
// fragments, or 12288 bytes. The cap then limits large windows, and at least one element is kept
// because a buffer cannot be empty.
uint64_t oitFragmentCount(Vec2UI size)
{
    uint64_t const wanted = uint64_t(size[0]) * uint64_t(size[1]) * 16;
    uint64_t const cap = maxOitFragmentBytes / 12;
    return std::max<uint64_t>(1, std::min(wanted, cap));
}

D3d::D3d(HWND window, NPT<std::vector<RendMesh>> const & meshes, NPT<double> const & logRelScale,
         bool tryFeatureLevel11_1, String8 const & shaderDir)
{
    // 1. Handles.
    bindNodes(meshes, logRelScale);
    // 2. Device and swap chain; 4. shaders (they decide whether transparency buffers are
    // needed); 3. the 8 x 8 targets.
    makeDeviceAndSwapChain(window, tryFeatureLevel11_1);
    // The argument wins over the override, and the data directory is used when both are empty.
    // File names are appended directly, so a directory passed in must end with a separator.
    String8 dir = shaderDir.empty() ? VY_LOCAL::shaderDirOverride() : shaderDir;
    makeShaders(dir.empty() ? dataDir() + "base/shaders/" : dir);
    makeTargets(Vec2UI(8, 8));
    // 5, 6. States; 7 to 9. default textures and palette.
    makeStates();
    makeDefaultTextures();
    // 10. The marker mesh.
    TriSurf const ico = icosahedron();
    m_markerMesh.verts = ico.verts;
    m_markerMesh.tris = ico.tris;
}

D3d::~D3d()
{
    // No cache may outlive the device.
    emptyCacheSlots();
    // Unbinds everything, so that the context's own references do not keep resources alive while
    // the members are released.
    if (m_context)
        m_context->ClearState();
}

void D3d::bindNodes(NPT<std::vector<RendMesh>> const & meshes, NPT<double> const & logRelScale)
{
    m_rendMeshes = meshes;
    m_logRelScale = logRelScale;
    // The scale flag and the extents are tied to the nodes they were made from, so they must be
    // replaced together with them; otherwise the renderer would go on watching the old window's
    // scale and meshes.
    m_scaleDirty = makeDirtyFlag(m_logRelScale.node);
    m_meshExtents = link1<std::vector<RendMesh>, Vec3F>(
        m_rendMeshes, [](std::vector<RendMesh> const & list) { return Vy::meshExtents(list); });
}

// Empties every slot this renderer may have filled.
void D3d::emptyCacheSlots()
{
    try {
        for (RendMesh const & rm : m_rendMeshes.cref()) {
            *rm.gpuCache = Any();
            for (RendSurf const & rs : rm.surfs)
                *rs.gpuCache = Any();
        }
    }
    catch (VyException const &) {
        // A mesh list that cannot be read had no caches of ours.
    }
}

void D3d::detach(bool keepSwapChain)
{
    // Has to come before the nodes are replaced, because the slots are found through the old mesh
    // list.
    emptyCacheSlots();
    // Placeholders, so that nothing of the old window's graph is kept alive.
    bindNodes(makeIPT(std::vector<RendMesh>()), makeIPT(0.0));
    m_backgroundTexture.reset();
    // Bound views and buffers are still referenced by the context; without this, the releases
    // below would not free them.
    m_context->ClearState();
    // Device, shaders, states and default textures survive in both cases, which makes a later
    // attach() cheaper than a new renderer.
    if (!keepSwapChain) {
        releaseTargets();
        m_swapChain.reset();
        // The released swap chain lets go of its window now, not at some later call.
        m_context->Flush();
    }
}

void D3d::attach(HWND window, NPT<std::vector<RendMesh>> const & meshes, NPT<double> const & logRelScale)
{
    bindNodes(meshes, logRelScale);
    // Every cache of the new list is built on the next frame (its slots are empty).
    m_lastFlatShaded = false;
    // The window is used only when there is no swap chain. One that was kept stays tied to the
    // window it was made for.
    if (!m_swapChain) {
        makeSwapChain(window);
        // The swap chain starts at 8 x 8 and the targets must match it; resize() brings both to
        // the real size.
        makeTargets(Vec2UI(8, 8));
    }
    // The ClearState() in detach() dropped the viewport, and nothing would be drawn without one. A
    // kept swap chain has targets of its old size, so the remembered size is used.
    D3D11_VIEWPORT vp{0.0f, 0.0f, float(m_targetSize[0]), float(m_targetSize[1]), 0.0f, 1.0f};
    m_context->RSSetViewports(1, &vp);
}

void D3d::makeSwapChain(HWND window)
{
    // A swap chain has to come from the factory behind its device, so the path goes from device to
    // adapter to factory instead of creating a new factory.
    ComRef<IDXGIDevice> dxgiDevice;
    VY_D3D(*this, m_device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void **>(dxgiDevice.put())));
    ComRef<IDXGIAdapter> adapter;
    VY_D3D(*this, dxgiDevice->GetAdapter(adapter.put()));
    ComRef<IDXGIFactory> factory;
    VY_D3D(*this, adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void **>(factory.put())));
    // Repeats the swap effect that worked when the device was created, so there is no second round
    // of attempts.
    DXGI_SWAP_CHAIN_DESC desc =
        VY_LOCAL::swapChainDesc(window, m_flipSwap ? DXGI_SWAP_EFFECT_FLIP_DISCARD : DXGI_SWAP_EFFECT_DISCARD);
    VY_D3D(*this, factory->CreateSwapChain(m_device.get(), &desc, m_swapChain.put()));
}

D3D_FEATURE_LEVEL D3d::deviceFeatureLevel() const { return m_device->GetFeatureLevel(); }

Vec3F D3d::meshExtents() const { return m_meshExtents.cref(); }

// Sorts a result three ways: success returns, a lost device throws ExceptD3dDeviceRemoved so that
// callers can tell it apart, and the rest is reported with source position, code, feature level
// and swap mode.
void D3d::checkD3dResult(char const * file, int line, HRESULT hr) const
{
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET || hr == DXGI_ERROR_DEVICE_HUNG) {
        HRESULT const reason = m_device ? m_device->GetDeviceRemovedReason() : hr;
        // A lost-device result is a failure whatever the device says about itself: only a
        // reason that names a programming error is reported as such.
        if (reason != DXGI_ERROR_INVALID_CALL)
            throw ExceptD3dDeviceRemoved();
        // The device blames an invalid call, so that code replaces the general lost-device result
        // in the report below.
        hr = reason;
    } else if (SUCCEEDED(hr))
        return;
    String8 const data = sourceLocation(file, line) + ":HR=" + toHex32(uint32_t(hr)) +
                         (m_featureLevel11_1 ? " D3D11.1" : " D3D11.0") + (m_flipSwap ? " flip" : " noflip");
    throwWindowsLastError("D3D HRESULT", data);
}

void D3d::makeDeviceAndSwapChain(HWND window, bool tryFeatureLevel11_1)
{
    // Ordered from most to least capable: hardware with 11.1, hardware with 11.0, then the WARP
    // software rasterizer and the reference driver. Without tryFeatureLevel11_1 the list starts at
    // 11.0.
    std::vector<VY_LOCAL::Attempt> attempts;
    if (tryFeatureLevel11_1) {
        attempts.push_back({D3D_FEATURE_LEVEL_11_1, D3D_DRIVER_TYPE_HARDWARE, DXGI_SWAP_EFFECT_FLIP_DISCARD});
        attempts.push_back({D3D_FEATURE_LEVEL_11_1, D3D_DRIVER_TYPE_HARDWARE, DXGI_SWAP_EFFECT_DISCARD});
    }
    attempts.push_back({D3D_FEATURE_LEVEL_11_0, D3D_DRIVER_TYPE_HARDWARE, DXGI_SWAP_EFFECT_DISCARD});
    attempts.push_back({D3D_FEATURE_LEVEL_11_0, D3D_DRIVER_TYPE_WARP, DXGI_SWAP_EFFECT_DISCARD});
    attempts.push_back({D3D_FEATURE_LEVEL_11_0, D3D_DRIVER_TYPE_REFERENCE, DXGI_SWAP_EFFECT_DISCARD});
    String8 failures;
    for (VY_LOCAL::Attempt const & a : attempts) {
        // Set before the attempt, so that after a success they describe the combination that
        // worked; makeShaders() and makeSwapChain() read them later.
        m_featureLevel11_1 = a.level == D3D_FEATURE_LEVEL_11_1;
        m_flipSwap = a.effect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
        DXGI_SWAP_CHAIN_DESC desc = VY_LOCAL::swapChainDesc(window, a.effect);
        D3D_FEATURE_LEVEL got{};
        // A single feature level is requested each time, so the call gives exactly that level or
        // fails and lets the next entry try. The null adapter stands for the default one.
        HRESULT const hr =
            D3D11CreateDeviceAndSwapChain(nullptr, a.driver, nullptr, 0, &a.level, 1, D3D11_SDK_VERSION, &desc,
                                          m_swapChain.put(), m_device.put(), &got, m_context.put());
        if (SUCCEEDED(hr) && m_swapChain && m_device && m_context)
            return;
        // A failed attempt may have filled some of the three, and these leftovers must not mix
        // with the next attempt's objects.
        m_swapChain.reset();
        m_device.reset();
        m_context.reset();
        // Every code is collected, so the final error shows why each attempt failed and not just
        // the last.
        failures += "HR=" + toHex32(uint32_t(hr)) + " ";
    }
    throwWindowsLastError("No Direct3D 11.0 support", failures);
}

// Drops the members' references only. Callers unbind the targets from the context first, as
// resize() and detach() do, or the back buffer would stay in use.
void D3d::releaseTargets()
{
    m_renderTargetView.reset();
    m_depthStencilView.reset();
    m_depthTexture.reset();
    m_oitHeadView.reset();
    m_oitHeadTexture.reset();
    m_oitFragmentView.reset();
    m_oitFragmentBuffer.reset();
}

void D3d::makeTargets(Vec2UI size)
{
    VY_ASSERT_M(size[0] > 0 && size[1] > 0, "D3d::makeTargets: empty size");
    ComRef<ID3D11Texture2D> backBuffer;
    VY_D3D(*this, m_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void **>(backBuffer.put())));
    // A null description makes the view take over the back buffer's own format.
    VY_D3D(*this, m_device->CreateRenderTargetView(backBuffer.get(), nullptr, m_renderTargetView.put()));

    D3D11_TEXTURE2D_DESC depth{};
    depth.Width = size[0];
    depth.Height = size[1];
    depth.MipLevels = 1;
    depth.ArraySize = 1;
    depth.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    depth.SampleDesc = {1, 0};
    depth.Usage = D3D11_USAGE_DEFAULT;
    depth.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    VY_D3D(*this, m_device->CreateTexture2D(&depth, nullptr, m_depthTexture.put()));
    VY_D3D(*this, m_device->CreateDepthStencilView(m_depthTexture.get(), nullptr, m_depthStencilView.put()));

    // Without the append shader these buffers would never be read, so 11.0 renderers save the
    // memory. For this test to mean anything, makeShaders() must run before the first
    // makeTargets().
    if (m_oitAppendShaders.pixelShader) {
        // Starts from the depth description to get the same size, single mip level and single
        // sample; each pixel then holds one 32-bit list head.
        D3D11_TEXTURE2D_DESC heads = depth;
        heads.Format = DXGI_FORMAT_R32_UINT;
        heads.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS;
        VY_D3D(*this, m_device->CreateTexture2D(&heads, nullptr, m_oitHeadTexture.put()));
        VY_D3D(*this, m_device->CreateUnorderedAccessView(m_oitHeadTexture.get(), nullptr, m_oitHeadView.put()));

        // Sized in 64 bits and capped (oitFragmentCount), so the byte width fits 32 bits.
        uint64_t const count = oitFragmentCount(size);
        D3D11_BUFFER_DESC frags{};
        frags.ByteWidth = static_cast<UINT>(count * 12);
        frags.Usage = D3D11_USAGE_DEFAULT;
        frags.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS;
        frags.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
        // The same 12 bytes by which oitFragmentCount() divides; the two must change together,
        // along with the shader's structure.
        frags.StructureByteStride = 12;
        VY_D3D(*this, m_device->CreateBuffer(&frags, nullptr, m_oitFragmentBuffer.put()));
        D3D11_UNORDERED_ACCESS_VIEW_DESC view{};
        // A view of a structured buffer must leave the format unknown, since the stride defines
        // its elements.
        view.Format = DXGI_FORMAT_UNKNOWN;
        view.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        view.Buffer.FirstElement = 0;
        view.Buffer.NumElements = static_cast<UINT>(count);
        // Gives the view the hidden counter that render() rewinds to 0 each frame.
        view.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_COUNTER;
        VY_D3D(*this, m_device->CreateUnorderedAccessView(m_oitFragmentBuffer.get(), &view, m_oitFragmentView.put()));
    }
    // Recorded last, so it is updated only when every target was made; attach() takes its viewport
    // from it.
    m_targetSize = size;
}

void D3d::makeShaders(String8 const & shaderDir)
{
    // The elements follow one another at byte offsets 0, 12 and 24, which must match the field
    // order of D3dVertex.
    D3D11_INPUT_ELEMENT_DESC const meshLayout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    auto makeVs = [&](String8 const & code, D3D11_INPUT_ELEMENT_DESC const * layout, UINT count, ShaderSet & set) {
        VY_HR(m_device->CreateVertexShader(code.c_str(), code.size(), nullptr, set.vertexShader.put()));
        // The layout is checked against the vertex shader's input signature, which is why the
        // compiled code is passed here too.
        VY_HR(m_device->CreateInputLayout(layout, count, code.c_str(), code.size(), set.inputLayout.put()));
    };
    auto makePs = [&](String8 const & code, ShaderSet & set) {
        VY_HR(m_device->CreatePixelShader(code.c_str(), code.size(), nullptr, set.pixelShader.put()));
    };
    String8 const sharedVs = loadRawString(shaderDir + "dx11_shared_VS.cso");
    makeVs(sharedVs, meshLayout, 3, m_opaqueShaders);
    makePs(loadRawString(shaderDir + "dx11_opaque_PS.cso"), m_opaqueShaders);
    // Leaves both transparency shader sets empty, so makeTargets() makes no fragment buffers.
    if (!m_featureLevel11_1)
        return;

    // The transparency shaders: compiled files where they exist, else the built-in sources
    // compiled (once per process, and not under Wine). If either way fails, this renderer
    // uses the 11.0 path.
    String8 code[3];
    for (size_t i = 0; i < 3; ++i) {
        String8 const path = shaderDir + VY_LOCAL::oitSources[i].file + ".cso";
        // Decided file by file, so compiled files and built-in code may be mixed.
        if (tryOpenFile(path, false)) {
            code[i] = loadRawString(path);
            continue;
        }
        VY_LOCAL::BuiltInOit const & builtIn = VY_LOCAL::builtInOit();
        // Returning here comes before either transparency set is filled, so a renderer gets all of
        // these shaders or none.
        if (builtIn.code[i].empty()) {
            VY_LOCAL::noteOitFallback(builtIn.failure);
            return;
        }
        code[i] = builtIn.code[i];
    }
    D3D11_INPUT_ELEMENT_DESC const idLayout[] = {
        {"SV_VertexID", 0, DXGI_FORMAT_R32_UINT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // Recording fragments uses the same vertex shader as opaque drawing, so both passes compute
    // the same positions for the same vertices.
    makeVs(sharedVs, meshLayout, 3, m_oitAppendShaders);
    makePs(code[0], m_oitAppendShaders);
    makeVs(code[1], idLayout, 1, m_oitResolveShaders);
    makePs(code[2], m_oitResolveShaders);
}

void D3d::makeStates()
{
    D3D11_BLEND_DESC blend{};
    D3D11_RENDER_TARGET_BLEND_DESC & rt = blend.RenderTarget[0];
    rt.BlendEnable = FALSE;
    rt.SrcBlend = rt.SrcBlendAlpha = D3D11_BLEND_ONE;
    rt.DestBlend = rt.DestBlendAlpha = D3D11_BLEND_ZERO;
    rt.BlendOp = rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    // A write mask of 0 keeps colour out of the target while the pixel shader still runs, as the
    // fragment-recording pass needs.
    rt.RenderTargetWriteMask = 0;
    VY_D3D(*this, m_device->CreateBlendState(&blend, m_blendNoColour.put()));
    rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    VY_D3D(*this, m_device->CreateBlendState(&blend, m_blendOpaque.put()));
    // Colour is mixed by source alpha: white at 0.25 over black gives 0.25. Alpha takes the larger
    // of the two values, so blending over an opaque pixel leaves it opaque and a transparent
    // capture keeps its coverage.
    rt.BlendEnable = TRUE;
    rt.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    rt.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    rt.BlendOp = D3D11_BLEND_OP_ADD;
    rt.SrcBlendAlpha = D3D11_BLEND_ONE;
    rt.DestBlendAlpha = D3D11_BLEND_ONE;
    rt.BlendOpAlpha = D3D11_BLEND_OP_MAX;
    VY_D3D(*this, m_device->CreateBlendState(&blend, m_blendAlpha.put()));

    D3D11_DEPTH_STENCIL_DESC depth{};
    depth.StencilEnable = FALSE;
    depth.StencilReadMask = depth.StencilWriteMask = 0xFF;
    D3D11_DEPTH_STENCILOP_DESC const keep{D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                          D3D11_COMPARISON_ALWAYS};
    depth.FrontFace = depth.BackFace = keep;
    // Turning the depth test off also stops depth writes, whatever the write mask says.
    depth.DepthEnable = FALSE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_LESS;
    VY_D3D(*this, m_device->CreateDepthStencilState(&depth, m_depthOff.put()));
    depth.DepthEnable = TRUE;
    // Tests against the opaque depths without adding to them, so transparent fragments all get
    // recorded regardless of draw order.
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    VY_D3D(*this, m_device->CreateDepthStencilState(&depth, m_depthTestOnly.put()));
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    VY_D3D(*this, m_device->CreateDepthStencilState(&depth, m_depthDefault.put()));
}

TexturePair D3d::makeColourTexture(Rgba8 colour) const { return makeTexture(ImgRgba8(2, 2, colour)); }

void D3d::makeDefaultTextures()
{
    m_greyMap = makeColourTexture(Rgba8(200, 200, 200, 255));
    m_blackMap = makeColourTexture(Rgba8(0, 0, 0, 255));
    m_whiteMap = makeColourTexture(Rgba8(255, 255, 255, 255));
    // Entries keep the order of rendPalette(), because drawing code looks them up by
    // paletteIndex().
    for (PaletteEntry const & e : rendPalette())
        m_palette.push_back({makeColourTexture(e.pale), makeColourTexture(e.translucent), makeColourTexture(e.dark)});
    m_neutralDetailMap = makeColourTexture(Rgba8(64, 64, 64, 255));
}

TexturePair D3d::makeTexture(ImgRgba8 const & image) const
{
    VY_ASSERT_M(!image.empty(), "makeTexture: empty image");
    std::vector<ImgRgba8> levels = textureMipChain(image);
    // At most eight levels are uploaded: a chain of 11 loses its three smallest.
    size_t const numLevels = std::min<size_t>(levels.size(), 8);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = levels[0].width();
    desc.Height = levels[0].height();
    desc.MipLevels = static_cast<UINT>(numLevels);
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    std::vector<D3D11_SUBRESOURCE_DATA> init(numLevels);
    // Rows are handed over without padding, 4 bytes per pixel. The entries point into levels,
    // which must stay alive until the texture has been created.
    for (size_t i = 0; i < numLevels; ++i)
        init[i] = {levels[i].rowPtr(0), 4 * levels[i].width(), 0};
    TexturePair pair;
    VY_D3D(*this, m_device->CreateTexture2D(&desc, init.data(), pair.texture.put()));
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    view.Texture2D.MostDetailedMip = 0;
    // The value -1 makes the view cover every level from the most detailed one down.
    view.Texture2D.MipLevels = static_cast<UINT>(-1);
    VY_D3D(*this, m_device->CreateShaderResourceView(pair.texture.get(), &view, pair.view.put()));
    return pair;
}

ComRef<ID3D11Buffer> D3d::makeVertexBuffer(std::vector<D3dVertex> const & verts) const
{
    ComRef<ID3D11Buffer> buffer;
    // Direct3D cannot create a buffer of zero bytes, so an empty list gives an absent buffer, and
    // drawing code tests for that.
    if (verts.empty())
        return buffer;
    // Computed in 64 bits because the product can exceed a UINT: with 32-byte vertices, 134217728
    // of them need 4294967296 bytes, one more than it can hold.
    uint64_t const bytes = uint64_t(verts.size()) * sizeof(D3dVertex);
    VY_ASSERT_M(bytes <= std::numeric_limits<UINT>::max(), "vertex buffer too large");
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<UINT>(bytes);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    D3D11_SUBRESOURCE_DATA init{verts.data(), 0, 0};
    VY_D3D(*this, m_device->CreateBuffer(&desc, &init, buffer.put()));
    return buffer;
}

std::vector<String8> listGpus()
{
    std::vector<String8> lines;
    ComRef<IDXGIFactory1> factory;
    // The list is informational, so a missing factory gives an empty list and not an exception.
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void **>(factory.put()))) || !factory)
        return lines;
    for (UINT i = 0;; ++i) {
        ComRef<IDXGIAdapter1> adapter;
        // Asking for an index past the last adapter fails, which is how the loop ends.
        if (FAILED(factory->EnumAdapters1(i, adapter.put())) || !adapter)
            break;
        DXGI_ADAPTER_DESC1 desc{};
        String8 name;
        if (SUCCEEDED(adapter->GetDesc1(&desc))) {
            // On Windows wchar_t has 16 bits, so the description can be read as UTF-16 directly.
            std::u16string const wide(reinterpret_cast<char16_t const *>(desc.Description));
            name = wideToUtf8(wide.substr(0, wide.find(u'\0')));
        }
        // An adapter whose description cannot be read is still listed, with an empty name, so the
        // numbers keep matching DXGI's order.
        lines.push_back("Adapter" + toStr(i) + ": " + name);
    }
    return lines;
}

std::vector<String8> const & listedGpus()
{
    // Enumerated on the first call and kept for the life of the process, so later changes to the
    // adapters are not seen.
    static std::vector<String8> const listed = listGpus();
    return listed;
}

String8 describeGpus()
{
    std::vector<String8> const & lines = listedGpus();
    // The first line is adapter 0, which DXGI treats as the default; further adapters appear only
    // in listedGpus().
    return lines.empty() ? String8("No GPUs detected") : lines.front();
}

}
