// The HLSL sources of the order-independent transparency shaders, built into the program
// (generated from LibVyWin/d3d/hlsl by cmake/VyShaders.cmake, includes expanded) so that it
// can compile them at run time when their compiled files are absent.
#ifndef VY_D3D_SHADER_SOURCES_HPP
#define VY_D3D_SHADER_SOURCES_HPP

namespace Vy {

extern char const * const hlsl_dx11_shared_VS;
extern char const * const hlsl_dx11_opaque_PS;
extern char const * const hlsl_dx11_transparent_PS1;
extern char const * const hlsl_dx11_transparent_VS;
extern char const * const hlsl_dx11_transparent_PS2;

}

#endif
