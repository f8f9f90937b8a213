// The one source of the targets that own the shared precompiled headers
// (cmake/VyPrecompiled.cmake): those targets exist only to make the headers.
