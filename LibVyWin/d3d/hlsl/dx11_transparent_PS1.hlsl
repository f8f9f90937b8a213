// First transparency pass: stores each lit fragment of a transparent surface in its pixel's
// list instead of writing colour. Depth is tested before the shader runs, so fragments
// behind opaque surfaces are never stored. The store's counter is bounded: once it is full,
// further fragments are dropped.
#include "dx11_common.hlsli"
#include "dx11_shade.hlsli"
#include "dx11_oit.hlsli"

RWTexture2D<uint> heads : register(u1);
RWStructuredBuffer<Fragment> fragments : register(u2);

[earlydepthstencil]
void main(VsOut i)
{
    float4 c;
    SHADE_SURFACE(i, c)
    c = saturate(c);
    uint capacity, stride;
    fragments.GetDimensions(capacity, stride);
    uint index = fragments.IncrementCounter();
    if (index >= capacity)
        return;
    uint2 pixel = uint2(i.pos.xy);
    uint previous;
    InterlockedExchange(heads[pixel], index, previous);
    Fragment f;
    f.colour = uint(c.r * 255.0 + 0.5) | (uint(c.g * 255.0 + 0.5) << 8) | (uint(c.b * 255.0 + 0.5) << 16) |
               (uint(c.a * 255.0 + 0.5) << 24);
    f.depth = i.pos.z;
    f.next = previous;
    fragments[index] = f;
}
