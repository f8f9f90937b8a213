// Resolve pass: the pixel's stored fragments (at most 16, the nearest kept) are sorted far
// to near and composited; the result is written with the blend "source alpha, inverse source
// alpha", so colour = composite + opaque image x remaining transmittance.
#include "dx11_oit.hlsli"

RWTexture2D<uint> heads : register(u1);
RWStructuredBuffer<Fragment> fragments : register(u2);

float4 unpackColour(uint c)
{
    return float4(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24) / 255.0;
}

float4 main(float4 pos : SV_Position) : SV_Target
{
    uint2 pixel = uint2(pos.xy);
    uint index = heads[pixel];
    if (index == endOfList)
        discard;
    uint capacity, stride;
    fragments.GetDimensions(capacity, stride);
    uint colours[maxFragmentsPerPixel];
    float depths[maxFragmentsPerPixel];
    uint count = 0;
    // Keep the nearest 16: a full list replaces its farthest entry by a nearer fragment.
    for (uint guard = 0; guard < capacity && index != endOfList; ++guard) {
        Fragment f = fragments[index];
        if (count < maxFragmentsPerPixel) {
            colours[count] = f.colour;
            depths[count] = f.depth;
            ++count;
        } else {
            uint far = 0;
            for (uint k = 1; k < maxFragmentsPerPixel; ++k)
                if (depths[k] > depths[far])
                    far = k;
            if (f.depth < depths[far]) {
                colours[far] = f.colour;
                depths[far] = f.depth;
            }
        }
        index = f.next;
    }
    // Insertion sort, farthest first.
    for (uint a = 1; a < count; ++a) {
        uint c = colours[a];
        float d = depths[a];
        int b = int(a) - 1;
        while (b >= 0 && depths[b] < d) {
            colours[b + 1] = colours[b];
            depths[b + 1] = depths[b];
            --b;
        }
        colours[b + 1] = c;
        depths[b + 1] = d;
    }
    float3 sum = float3(0, 0, 0);
    float transmittance = 1.0;
    for (uint k = 0; k < count; ++k) {
        float4 c = unpackColour(colours[k]);
        sum = c.rgb * c.a + sum * (1.0 - c.a);
        transmittance *= 1.0 - c.a;
    }
    float coverage = 1.0 - transmittance;
    if (coverage <= 0.0)
        discard;
    return float4(sum / coverage, coverage);
}
