// The lighting of surfaces, overlays and the background, used by the pixel shaders:
// albedo modulated by the detail map (64/255 neutral, strength extra.x), lit by the ambient
// colour and two lights, plus a highlight where the material map's red channel asks for
// one. Both sides of a facet are lit alike: the normal is turned towards the viewer.
// Alpha: albedo alpha times ambient alpha. Reads VsOut 'i', writes float4 'OUT'.

Texture2D albedoMap : register(t0);
Texture2D materialMap : register(t1);
Texture2D detailMap : register(t2);
SamplerState mapSampler : register(s0);

#define SHADE_SURFACE(i, OUT)                                                                   \
    {                                                                                           \
        float4 albedo = albedoMap.Sample(mapSampler, i.uv);                                     \
        float detail = detailMap.Sample(mapSampler, i.uv).r;                                    \
        float3 base = albedo.rgb * ((64.0 + extra.x * (255.0 * detail - 64.0)) / 64.0);         \
        float3 v = normalize(-i.camPos);                                                        \
        float len = length(i.normal);                                                           \
        float has = float(len > 1e-20);                                                         \
        float3 n = v * (1.0 - has) + (i.normal / max(len, 1e-20)) * has;                       \
        n = n * (2.0 * float(dot(n, v) >= 0.0) - 1.0);                                          \
        float shine = materialMap.Sample(mapSampler, i.uv).r;                                   \
        float3 l0 = normalize(lightDir0.xyz);                                                   \
        float3 l1 = normalize(lightDir1.xyz);                                                   \
        float g0 = saturate(dot(n, l0));                                                        \
        float g1 = saturate(dot(n, l1));                                                        \
        float h0 = pow(saturate(dot(n, normalize(l0 + v))), 32.0) * float(g0 > 0.0);            \
        float h1 = pow(saturate(dot(n, normalize(l1 + v))), 32.0) * float(g1 > 0.0);            \
        float3 lit = base * (ambient.rgb + lightCol0.rgb * g0 + lightCol1.rgb * g1);            \
        OUT = float4(lit + (lightCol0.rgb * h0 + lightCol1.rgb * h1) * shine, albedo.a * ambient.a); \
    }
