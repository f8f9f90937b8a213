// The pixel shader of opaque surfaces, overlays and the background: the lit colour, written
// to the render target (blending, when on, uses its alpha).
#include "dx11_common.hlsli"
#include "dx11_shade.hlsli"

float4 main(VsOut i) : SV_Target
{
    float4 colour;
    SHADE_SURFACE(i, colour)
    return colour;
}
