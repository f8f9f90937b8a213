// Resolve pass: one triangle that covers the screen, made from the vertex index alone.
struct VsOut
{
    float4 pos : SV_Position;
};

VsOut main(uint id : SV_VertexID)
{
    VsOut o;
    float2 p = float2((id << 1) & 2, id & 2);
    o.pos = float4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
    return o;
}
