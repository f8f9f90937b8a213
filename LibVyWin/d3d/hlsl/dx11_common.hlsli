// Shared declarations of the 3D view's shaders: the frame constants (224 bytes, slot 0 of the
// vertex and pixel shaders) and the vertex shader's output. The matrices arrive transposed
// (column by column), which is HLSL's default packing, so mul(M, v) applies the matrix as the
// program writes it. Camera space is left-handed: the camera looks along +z, and light
// directions point from the model towards the light.
//
// The sources are kept to what every HLSL compiler the build may meet accepts: no user
// functions and no conditional operator (the lighting is a macro, choices are products with
// comparisons).

cbuffer FrameConstants : register(b0)
{
    float4x4 modelView;
    float4x4 projection;
    float4 ambient;   // rgb; a: opacity (the background passes)
    float4 lightDir0; // xyz
    float4 lightDir1;
    float4 lightCol0; // rgb
    float4 lightCol1;
    float4 extra;     // x: detail strength (surfaces), 1 (overlays), 0 (background)
};

struct VsOut
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float3 camPos : TEXCOORD1;
};
