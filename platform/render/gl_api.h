// The OpenGL entry points the renderer uses: the core profile's header with
// prototypes, resolved by the system's GL library (Mesa through libglvnd) for
// whichever context is current, GLX or EGL. Only calls that OpenGL ES 3.0
// also has are used.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
