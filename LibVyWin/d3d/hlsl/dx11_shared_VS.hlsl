// The vertex shader of every mesh, overlay and background pass: 32-byte vertices of
// position, normal and texture coordinate, moved to camera space by modelView and to clip
// space by projection.
#include "dx11_common.hlsli"

struct VsIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

VsOut main(VsIn i)
{
    VsOut o;
    float4 cam = mul(modelView, float4(i.pos, 1.0));
    o.pos = mul(projection, cam);
    o.normal = mul(modelView, float4(i.normal, 0.0)).xyz;
    o.uv = i.uv;
    o.camPos = cam.xyz;
    return o;
}
