// The OpenGL entry points the renderer uses: the core profile's header with
// prototypes, resolved by the system's GL library (Mesa through libglvnd) for
// whichever context is current, GLX or EGL. Only calls that OpenGL ES 3.0
// also has are used.
#pragma once

#if defined(__EMSCRIPTEN__)
// The browser: OpenGL ES 3.0 (WebGL 2) itself. Its texture swizzle is missing
// (RF_GL_NO_SWIZZLE, set by the shaders' header).
#include <GLES3/gl3.h>
#define RF_GL_NO_SWIZZLE 1
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif
