// VY_THREAD_SCRATCH: the storage class of a function's scratch buffers that are kept per
// thread between calls (thread_local), so that a hot function does not allocate and free
// large buffers on every call. Under MinGW-w64 such thread_local objects with destructors
// crashed the image stage of the photo fit, so there the buffers are plain locals again.
#ifndef VY_THREAD_SCRATCH_HPP
#define VY_THREAD_SCRATCH_HPP

#ifdef _WIN32
#define VY_THREAD_SCRATCH
#else
#define VY_THREAD_SCRATCH thread_local
#endif

#endif
