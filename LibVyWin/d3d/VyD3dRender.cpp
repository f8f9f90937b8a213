// Frames: the background, lit surfaces with order-independent transparency on 11.1 devices,
// the overlays, the background in front; resizing, presenting and capturing.

#include "d3d/VyD3dCache.hpp"
#include "d3d/VyDirect3D.hpp"
#include "image/VyImageResample.hpp"

#include "view3d/VyRendPalette.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The constant buffer shared by the vertex and pixel shaders: 224 bytes.
struct FrameConstants
{
    float modelView[16];  // transposed
    float projection[16]; // transposed
    float ambient[4];     // alpha: opacity
    float lightDir[2][4]; // x, y, -z, 1
    float lightColour[2][4];
    // Only the first component carries a value; setConstants writes zero to the other three.
    float extra[4];
};
// Two matrices of 64 bytes, 16 for ambient, 32 for each light array and 16 for extra make 224.
// Direct3D 11 also requires a constant buffer's size to be a multiple of 16.
static_assert(sizeof(FrameConstants) == 224, "FrameConstants must be 224 bytes");

// Swaps rows and columns on the way out: the element at row 1, column 2 lands in out[2 * 4 + 1],
// which is out[9].
void storeTransposed(Mat44F const & m, float * out)
{
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c)
            out[c * 4 + r] = m.rc(r, c);
}

void set4(float * out, float a, float b, float c, float d)
{
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

}
}

// What one frame makes and releases at its end.
struct D3d::Frame
{
    ComRef<ID3D11SamplerState> sampler;
    // Replaced by each setConstants call of the frame. The device context holds its own reference
    // to a bound buffer, so replacing this one does not pull it from under draws already issued.
    ComRef<ID3D11Buffer> constants;
    ComRef<ID3D11RasterizerState> rasterizer;
    ComRef<ID3D11Buffer> backgroundQuad;
};

// Also sets the triangle-list topology, so code that draws lines or points must set its own
// topology after this call, and set triangles again before the next quad.
void D3d::bindShaders(ShaderSet const & set)
{
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->IASetInputLayout(set.inputLayout.get());
    m_context->VSSetShader(set.vertexShader.get(), nullptr, 0);
    m_context->PSSetShader(set.pixelShader.get(), nullptr, 0);
}

// Fills a fresh constant buffer and binds it to slot 0 of both shader stages. The values hold for
// the draws that follow, until the next call.
void D3d::setConstants(Frame & frame, Vec3F const & ambient, float ambientAlpha, std::vector<Light> const & lights,
                       Mat44F const & modelView, Mat44F const & projection, float extra)
{
    VY_LOCAL::FrameConstants fc{};
    VY_LOCAL::storeTransposed(modelView, fc.modelView);
    VY_LOCAL::storeTransposed(projection, fc.projection);
    VY_LOCAL::set4(fc.ambient, ambient[0], ambient[1], ambient[2], ambientAlpha);
    // The shaders' buffer has room for exactly two lights. Further lights are ignored, and a
    // missing one gets a placeholder so that both entries hold defined values.
    for (size_t i = 0; i < 2; ++i) {
        Light const light = i < lights.size() ? lights[i] : Light{Vec3F(0, 0, 0), Vec3F(0, 0, 1)};
        // The z component is negated for the shader: a direction of (0, 0, 1) is stored as (0, 0,
        // -1, 1).
        VY_LOCAL::set4(fc.lightDir[i], light.direction[0], light.direction[1], -light.direction[2], 1.0f);
        VY_LOCAL::set4(fc.lightColour[i], light.color[0], light.color[1], light.color[2], 1.0f);
    }
    VY_LOCAL::set4(fc.extra, extra, 0, 0, 0);
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = sizeof(VY_LOCAL::FrameConstants);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    VY_D3D(*this, m_device->CreateBuffer(&desc, nullptr, frame.constants.put()));
    // The buffer was created without initial data, so it has to be filled here before a draw reads
    // it.
    m_context->UpdateSubresource(frame.constants.get(), 0, nullptr, &fc, 0, 0);
    ID3D11Buffer * const buffers[] = {frame.constants.get()};
    m_context->VSSetConstantBuffers(0, 1, buffers);
    m_context->PSSetConstantBuffers(0, 1, buffers);
}

// Passes the colour as opaque ambient light with an empty light list, so both light entries become
// setConstants' placeholders.
void D3d::setFlatConstants(Frame & frame, Vec3F const & colour, Mat44F const & modelView, Mat44F const & projection,
                           float extra)
{
    setConstants(frame, colour, 1.0f, {}, modelView, projection, extra);
}

void D3d::setTextures(ID3D11ShaderResourceView * albedo, ID3D11ShaderResourceView * material,
                      ID3D11ShaderResourceView * detail)
{
    // The order fixes the shader slots: albedo in 0, material in 1, detail in 2. All three are set
    // together, so nothing from the previous draw stays bound.
    ID3D11ShaderResourceView * const views[] = {albedo, material, detail};
    m_context->PSSetShaderResources(0, 3, views);
}

void D3d::setRasterizer(Frame & frame, D3D11_FILL_MODE fill, bool cullBack, bool depthBias)
{
    D3D11_RASTERIZER_DESC desc{};
    desc.FillMode = fill;
    desc.CullMode = cullBack ? D3D11_CULL_BACK : D3D11_CULL_NONE;
    desc.FrontCounterClockwise = FALSE;
    // A positive bias pushes filled facets slightly away from the viewer, so that lines and points
    // lying at the same depth pass the less-than depth test. The clamp limits the shift to 0.001
    // of the depth range.
    if (depthBias) {
        desc.DepthBias = 1000;
        desc.DepthBiasClamp = 0.001f;
        desc.SlopeScaledDepthBias = 0.5f;
    }
    // With depth clipping off, geometry beyond the near or far plane is not cut away; its depth is
    // clamped to the viewport's range instead.
    desc.DepthClipEnable = FALSE;
    frame.rasterizer.reset();
    VY_D3D(*this, m_device->CreateRasterizerState(&desc, frame.rasterizer.put()));
    m_context->RSSetState(frame.rasterizer.get());
}

// render() calls this once for each kind of surface, and the filter below puts every drawable
// surface in exactly one of the two passes. It relies on updateCaches() having run for this frame.
void D3d::drawSurfaces(std::vector<RendMesh> const & meshes, RendOptions const & options, bool transparentPass)
{
    UINT const stride = sizeof(D3dVertex), offset = 0;
    for (size_t i = 0; i < meshes.size(); ++i) {
        RendMesh const & rm = meshes[i];
        // An empty posed list means that updateCaches() made no triangle buffer for this mesh, so
        // it must be left out before the assertion below.
        if (rm.posedVerts.cref().empty())
            continue;
        Mesh const & mesh = rm.mesh.cref();
        size_t const n = std::min(mesh.surfaces.size(), rm.surfs.size());
        for (size_t j = 0; j < n; ++j) {
            Surf const & surf = mesh.surfaces[j];
            if (!surf.hasFacets())
                continue;
            RendSurf const & rs = rm.surfs[j];
            // Mode 2 makes every surface transparent. Otherwise the albedo map decides, and a
            // surface with a null node there counts as opaque.
            bool const transparent =
                options.albedoMode == 2 || (rs.albedoHasTransparency.node && rs.albedoHasTransparency.cref());
            if (transparent != transparentPass)
                continue;
            D3dSurf & ds = d3dSurfOf(rs);
            VY_ASSERT_M(bool(ds.triangleVerts), "surface without its triangle buffer");
            ID3D11Buffer * const vb = ds.triangleVerts.get();
            m_context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
            // Grey is the fallback for mode 1 and for mode 0 without an albedo texture. Mode 2
            // picks a colour by mesh index, so a mesh has one colour; mode 3 picks by surface
            // index within the mesh.
            ID3D11ShaderResourceView * albedo = m_greyMap.view.get();
            if (options.albedoMode == 0 && ds.albedoTexture)
                albedo = ds.albedoTexture.view.get();
            else if (options.albedoMode == 2)
                albedo = m_palette[paletteIndex(i, meshes.size())].translucent.view.get();
            else if (options.albedoMode == 3)
                albedo = m_palette[paletteIndex(j, n)].pale.view.get();
            // The shiny option overrides the surface's own material map; a surface without one
            // gets black.
            ID3D11ShaderResourceView * const material =
                options.shiny ? m_whiteMap.view.get()
                              : (ds.materialTexture ? ds.materialTexture.view.get() : m_blackMap.view.get());
            // Detail belongs to the textured mode alone; in the other modes the neutral map stands
            // in, even when the surface has a detail texture.
            ID3D11ShaderResourceView * const detail = (options.albedoMode == 0 && ds.detailTexture)
                                                          ? ds.detailTexture.view.get()
                                                          : m_neutralDetailMap.view.get();
            setTextures(albedo, material, detail);
            // Must agree with what buildTriangleVerts() wrote: a surface of 4 tri-equivalents
            // draws 12 vertices.
            m_context->Draw(3 * surf.numTriEquivs(), 0);
        }
    }
}

// Draws the image as a quad given directly in clip coordinates: both matrices are the identity, so
// the camera does not move it. render() calls this once behind the scene and once in front, after
// setting depth and blend states to suit.
void D3d::drawBackground(Frame & frame, BackgroundImage const & background, Vec2UI viewport, bool inFront)
{
    setRasterizer(frame, D3D11_FILL_SOLID, false, false);
    BackgroundQuad const q =
        backgroundQuad(background.origDims.cref(), background.offset.cref(), background.lnScale.cref(), viewport);
    float const sx = q.halfSize[0], sy = q.halfSize[1], cx = q.centre[0], cy = q.centre[1];
    auto v = [](float x, float y, float u, float w) {
        return D3dVertex{Vec3F(x, y, 1.0f), Vec3F(0.0f, 0.0f, 1.0f), Vec2F(u, w)};
    };
    // Two triangles share the edge from top right to bottom left. Clip-space y grows upwards while
    // image rows run downwards, so the top edge gets texture coordinate 0. With centre (0, 0) and
    // half size (1, 1), corner (-1, 1) shows the image's first pixel.
    std::vector<D3dVertex> const quad = {v(cx - sx, cy + sy, 0, 0), v(cx + sx, cy + sy, 1, 0),
                                         v(cx - sx, cy - sy, 0, 1), v(cx + sx, cy + sy, 1, 0),
                                         v(cx + sx, cy - sy, 1, 1), v(cx - sx, cy - sy, 0, 1)};
    frame.backgroundQuad = makeVertexBuffer(quad);
    UINT const stride = sizeof(D3dVertex), offset = 0;
    ID3D11Buffer * const vb = frame.backgroundQuad.get();
    m_context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    setTextures(m_backgroundTexture.view.get(), m_blackMap.view.get(), m_neutralDetailMap.view.get());
    float alpha = 1.0f;
    if (inFront) {
        double const t = background.foregroundTransparency.cref();
        // The value is used directly as opacity: 0 hides the front image, 1 covers the scene, and
        // 1.5 is clamped to 1. Clamping would let a NaN through, so that is turned into 0 first.
        alpha = std::isnan(t) ? 0.0f : float(std::clamp(t, 0.0, 1.0));
    }
    // With both lights at zero and white ambient, the image appears in its own colours, unaffected
    // by the scene's lighting.
    Light const none{Vec3F(0, 0, 0), Vec3F(0, 0, 0)};
    setConstants(frame, Vec3F(1, 1, 1), alpha, {none, none}, Mat44F::identity(), Mat44F::identity(), 0.0f);
    m_context->Draw(6, 0);
}

void D3d::render(BackgroundImage const & background, Lighting const & lighting, Mat44F const & modelView,
                 Mat44F const & projection, Vec2UI viewport, RendOptions const & options, float detailStrength,
                 bool transparentBackground)
{
    // There are no targets after detach() has released the swap chain, until attach() makes new
    // ones.
    if (!m_renderTargetView)
        return;
    // Comes before anything is cleared or drawn, so a mesh that fails its check stops the frame
    // before the back buffer is touched.
    updateCaches(options);
    std::vector<RendMesh> const & meshes = m_rendMeshes.cref();
    Frame frame;

    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
    // A zero-initialised MaxLOD would hold sampling to the most detailed level and leave the rest
    // of the mip chain unused.
    sampler.MaxLOD = std::numeric_limits<float>::max();
    VY_D3D(*this, m_device->CreateSamplerState(&sampler, frame.sampler.put()));
    ID3D11SamplerState * const samplers[] = {frame.sampler.get()};
    m_context->PSSetSamplers(0, 1, samplers);

    m_context->ClearDepthStencilView(m_depthStencilView.get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    m_context->OMSetBlendState(m_blendOpaque.get(), nullptr, 0xFFFFFFFF);
    // For a transparent background the alpha starts at 0, and the draws then leave their own alpha
    // in the pixels they cover, which is what a capture reads back.
    float const clear[4] = {std::clamp(options.bgColor[0], 0.0f, 1.0f), std::clamp(options.bgColor[1], 0.0f, 1.0f),
                            std::clamp(options.bgColor[2], 0.0f, 1.0f), transparentBackground ? 0.0f : 1.0f};
    m_context->ClearRenderTargetView(m_renderTargetView.get(), clear);
    ID3D11RenderTargetView * const rtv = m_renderTargetView.get();
    m_context->OMSetRenderTargets(1, &rtv, m_depthStencilView.get());
    bindShaders(m_opaqueShaders);

    if (m_backgroundTexture) {
        // With depth off the quad is neither tested nor written to the depth buffer, so everything
        // drawn later covers it.
        m_context->OMSetDepthStencilState(m_depthOff.get(), 0);
        drawBackground(frame, background, viewport, false);
    }
    m_context->OMSetDepthStencilState(m_depthDefault.get(), 0);

    if (options.facets) {
        setConstants(frame, lighting.ambient, 1.0f, lighting.lights, modelView, projection, detailStrength);
        // The bias is wanted only when something will be drawn on top of the facets.
        bool const overlays = options.wireframe || options.allVerts || options.surfPoints || options.markedVerts;
        setRasterizer(frame, D3D11_FILL_SOLID, !options.twoSided, overlays);
        // Opaque surfaces come first, so that their depths are in place when the transparent ones
        // are tested against them.
        drawSurfaces(meshes, options, false);
        if (oitActive()) {
            UINT const clearHeads[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
            // Resetting the heads here and the fragment counter below discards the previous
            // frame's fragments without clearing the large fragment buffer.
            m_context->ClearUnorderedAccessViewUint(m_oitHeadView.get(), clearHeads);
            ID3D11UnorderedAccessView * const uavs[] = {m_oitHeadView.get(), m_oitFragmentView.get()};
            // An initial count of 0 rewinds the fragment view's hidden counter. The head view has
            // no counter, so its entry has no effect.
            UINT const counts[] = {0, 0};
            // The unordered-access views start at slot 1 because they share their numbering with
            // the render targets, and slot 0 is taken.
            m_context->OMSetRenderTargetsAndUnorderedAccessViews(1, &rtv, m_depthStencilView.get(), 1, 2, uavs, counts);
            // This pass only records fragments: no colour is written, and depth is tested but not
            // stored. Opaque surfaces still hide what lies behind them, while transparent ones do
            // not hide each other.
            m_context->OMSetBlendState(m_blendNoColour.get(), nullptr, 0xFFFFFFFF);
            m_context->OMSetDepthStencilState(m_depthTestOnly.get(), 0);
            bindShaders(m_oitAppendShaders);
            drawSurfaces(meshes, options, true);
            m_context->OMSetBlendState(m_blendAlpha.get(), nullptr, 0xFFFFFFFF);
            m_context->OMSetDepthStencilState(m_depthOff.get(), 0);
            // The resolve pass turns the recorded fragments into colour and blends it over the
            // opaque picture. It draws three vertices with no vertex buffer bound; the vertex
            // number is the one input its layout declares.
            bindShaders(m_oitResolveShaders);
            m_context->IASetVertexBuffers(0, 0, nullptr, nullptr, nullptr);
            m_context->Draw(3, 0);
        } else
            drawSurfaces(meshes, options, true);
    }

    // Puts back the target, blending, depth and shaders that the transparency passes replaced. It
    // runs with facets off too, so the overlays start from the same state either way.
    m_context->OMSetRenderTargets(1, &rtv, m_depthStencilView.get());
    m_context->OMSetBlendState(m_blendOpaque.get(), nullptr, 0xFFFFFFFF);
    m_context->OMSetDepthStencilState(m_depthDefault.get(), 0);
    bindShaders(m_opaqueShaders);
    UINT const stride = sizeof(D3dVertex), offset = 0;

    if (options.surfPoints) {
        setConstants(frame, Vec3F(0, 0, 0), 1.0f, {Light{Vec3F(1, 0, 0), Vec3F(0, 0, 1)}}, modelView, projection, 1.0f);
        setTextures(m_whiteMap.view.get(), m_blackMap.view.get(), m_neutralDetailMap.view.get());
        for (RendMesh const & rm : meshes) {
            uint64_t const count = rm.mesh.cref().numSurfPoints();
            D3dMesh & dm = d3dMeshOf(rm);
            if (count == 0 || !dm.surfPointMarkers)
                continue;
            ID3D11Buffer * const vb = dm.surfPointMarkers.get();
            m_context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
            // An icosahedron has 20 faces of 3 vertices, hence 60 per surface point: 2 points draw
            // 120 vertices.
            m_context->Draw(static_cast<UINT>(60 * count), 0);
        }
    }

    if (options.wireframe) {
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
        // Lines are blue over filled facets and white when they stand alone.
        setFlatConstants(frame, options.facets ? Vec3F(0, 0, 1) : Vec3F(1, 1, 1), modelView, projection, 1.0f);
        setRasterizer(frame, D3D11_FILL_WIREFRAME, !options.twoSided, false);
        for (RendMesh const & rm : meshes) {
            Mesh const & mesh = rm.mesh.cref();
            size_t const n = std::min(mesh.surfaces.size(), rm.surfs.size());
            for (size_t j = 0; j < n; ++j) {
                Surf const & surf = mesh.surfaces[j];
                if (!surf.hasFacets())
                    continue;
                D3dSurf & ds = d3dSurfOf(rm.surfs[j]);
                // Made on the first wireframe frame that needs it and then kept. updateCaches()
                // drops it whenever the posed vertices change, so lines of an old pose are not
                // drawn.
                if (!ds.lineVerts)
                    ds.lineVerts = makeVertexBuffer(buildLineVerts(rm.posedVerts.cref(), surf));
                if (!ds.lineVerts)
                    continue;
                ID3D11Buffer * const vb = ds.lineVerts.get();
                m_context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
                ID3D11ShaderResourceView * const material =
                    options.shiny ? m_whiteMap.view.get()
                                  : (ds.materialTexture ? ds.materialTexture.view.get() : m_blackMap.view.get());
                setTextures(m_greyMap.view.get(), material, m_neutralDetailMap.view.get());
                // Each edge has two end points, so a triangle takes 6 vertices and a quad 8: 2
                // triangles and 1 quad draw 20. An edge shared by two facets is drawn twice.
                m_context->Draw(static_cast<UINT>(6 * surf.numTris() + 8 * surf.numQuads()), 0);
            }
        }
    }

    // Both point overlays below depend on this, whether or not the wireframe switched to lines
    // before.
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    if (options.allVerts) {
        setFlatConstants(frame, Vec3F(1, 1, 1), modelView, projection, 1.0f);
        for (size_t i = 0; i < meshes.size(); ++i) {
            D3dMesh & dm = d3dMeshOf(meshes[i]);
            if (!dm.allVertPoints)
                continue;
            setTextures(m_palette[paletteIndex(i, meshes.size())].dark.view.get(), m_blackMap.view.get(),
                        m_neutralDetailMap.view.get());
            ID3D11Buffer * const vb = dm.allVertPoints.get();
            m_context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
            // The buffer holds one point per posed vertex. checkMeshForUpload() has made sure that
            // there are at least as many of those as mesh vertices, so the draw stays inside it.
            m_context->Draw(static_cast<UINT>(meshes[i].mesh.cref().verts.size()), 0);
        }
    }
    // The loop above leaves the last mesh's palette colour bound; marked vertices need white so
    // that their yellow comes through unchanged.
    setTextures(m_whiteMap.view.get(), m_blackMap.view.get(), m_neutralDetailMap.view.get());
    if (options.markedVerts) {
        setFlatConstants(frame, Vec3F(1, 1, 0), modelView, projection, 1.0f);
        for (RendMesh const & rm : meshes) {
            size_t const count = rm.mesh.cref().markedVerts.size();
            D3dMesh & dm = d3dMeshOf(rm);
            if (count == 0 || !dm.markedVertPoints)
                continue;
            ID3D11Buffer * const vb = dm.markedVertPoints.get();
            m_context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
            m_context->Draw(static_cast<UINT>(count), 0);
        }
    }

    if (m_backgroundTexture) {
        // The overlays leave the point topology set, and the quad needs triangles. Depth is off so
        // that the image covers the scene whatever its distance, with its opacity applied by alpha
        // blending.
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->OMSetDepthStencilState(m_depthOff.get(), 0);
        m_context->OMSetBlendState(m_blendAlpha.get(), nullptr, 0xFFFFFFFF);
        drawBackground(frame, background, viewport, true);
    }
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
}

void D3d::present()
{
    // A sync interval of 0 presents without waiting for the vertical blank.
    if (m_renderTargetView)
        VY_D3D(*this, m_swapChain->Present(0, 0));
}

void D3d::resize(Vec2UI size)
{
    if (!m_context)
        return;
    VY_ASSERT_M(size[0] > 0 && size[1] > 0, "D3d::resize: empty size");
    // ResizeBuffers fails while anything still refers to the back buffers, so they are unbound and
    // every view of them released first.
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    releaseTargets();
    // Keeps the two buffers of swapChainDesc(); the unknown format means that the existing one
    // stays.
    VY_D3D(*this, m_swapChain->ResizeBuffers(2, size[0], size[1], DXGI_FORMAT_UNKNOWN, 0));
    makeTargets(size);
    // The viewport does not follow the buffers by itself; left alone, it would keep drawing at the
    // old size.
    D3D11_VIEWPORT vp{0.0f, 0.0f, float(size[0]), float(size[1]), 0.0f, 1.0f};
    m_context->RSSetViewports(1, &vp);
}

ImgRgba8 D3d::capture(Vec2UI size)
{
    ImgRgba8 img;
    captureInto(size, img);
    return img;
}

void D3d::captureInto(Vec2UI size, ImgRgba8 & img)
{
    // The picture has to be read after render() and before present(): both swap effects in use
    // discard the back buffer's contents once it is presented.
    ComRef<ID3D11Texture2D> backBuffer;
    VY_D3D(*this, m_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void **>(backBuffer.put())));
    D3D11_TEXTURE2D_DESC desc{};
    backBuffer->GetDesc(&desc);
    // The row copies below trust the caller's size, so a mismatch would read or write past the end
    // of a row.
    VY_ASSERT_M(desc.Width == size[0] && desc.Height == size[1], "D3d::capture: size differs from the back buffer");
    // The CPU cannot map the back buffer itself. A staging texture can be mapped, but may have no
    // bind flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    // The staging texture is kept for the next read-back of the same size and format.
    if (!m_staging || std::memcmp(&desc, &m_stagingDesc, sizeof(desc)) != 0) {
        m_staging.reset();
        VY_D3D(*this, m_device->CreateTexture2D(&desc, nullptr, m_staging.put()));
        m_stagingDesc = desc;
    }
    m_context->CopyResource(m_staging.get(), backBuffer.get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // The copy above is only queued; mapping for reading waits until the GPU has finished it.
    VY_D3D(*this, m_context->Map(m_staging.get(), 0, D3D11_MAP_READ, 0, &mapped));
    // An image that already has the right size is reused, so repeated captures into it need no new
    // memory.
    if (img.width() != size[0] || img.height() != size[1])
        img = ImgRgba8(size[0], size[1], Rgba8(0, 0, 0, 0));
    // Rows are copied one at a time because the driver may pad them: a row 100 pixels wide holds
    // 400 bytes, yet RowPitch can be larger.
    for (uint32_t y = 0; y < size[1]; ++y)
        std::memcpy(img.rowPtr(y), static_cast<uint8_t const *>(mapped.pData) + size_t(y) * mapped.RowPitch,
                    size_t(size[0]) * 4);
    m_context->Unmap(m_staging.get(), 0);
    // A device lost while copying leaves undefined (often zero) pixels behind a successful
    // map: such an image is never returned as a capture.
    VY_D3D(*this, m_device->GetDeviceRemovedReason() == S_OK ? S_OK : DXGI_ERROR_DEVICE_REMOVED);
}

void D3d::updateBackground(BackgroundImage const & background)
{
    // Released before the image is looked at, so an empty image leaves no texture and render()
    // then skips both background draws.
    m_backgroundTexture.reset();
    ImgRgba8 const & img = background.image.cref();
    if (img.empty())
        return;
    // Each side is chosen and capped separately, so the texture may have other proportions than
    // the image. drawBackground() shapes its quad from the original dimensions, which undoes the
    // distortion.
    Vec2UI const dims(std::min(maxBackgroundSize, backgroundTextureSide(img.width())),
                      std::min(maxBackgroundSize, backgroundTextureSide(img.height())));
    ImgRgba8 resized(dims[0], dims[1], Rgba8(0, 0, 0, 0));
    imgResize(img, resized);
    m_backgroundTexture = makeTexture(resized);
}

}
