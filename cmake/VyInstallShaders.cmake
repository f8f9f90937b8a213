# Run by every build (cmake/VyShaders.cmake): puts the compiled shaders into the data
# directory's base/shaders/ folder when the data directory exists. A transparency shader
# that this build could not compile is removed there too, so the program compiles it at run
# time rather than loading a stale one.
if(NOT EXISTS ${VY_DATA_DIR}/_veyrane_data_dir.flag)
  return()
endif()
file(MAKE_DIRECTORY ${VY_DATA_DIR}/base/shaders)
foreach(name dx11_shared_VS dx11_opaque_PS dx11_transparent_PS1 dx11_transparent_VS dx11_transparent_PS2)
  if(EXISTS ${VY_SHADER_DIR}/${name}.cso)
    file(COPY_FILE ${VY_SHADER_DIR}/${name}.cso ${VY_DATA_DIR}/base/shaders/${name}.cso ONLY_IF_DIFFERENT)
  else()
    file(REMOVE ${VY_DATA_DIR}/base/shaders/${name}.cso)
  endif()
endforeach()
