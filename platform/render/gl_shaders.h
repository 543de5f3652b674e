// The renderer's shaders. Each is GLSL 3.30 core written inside GLSL ES 3.00:
// for an ES context only kShaderVersion changes (to "#version 300 es" followed
// by "precision highp float;"); nothing else outside ES 3.0 is used.
#pragma once

namespace rf::shaders {

#if defined(__EMSCRIPTEN__)
// WebGL 2. It has no texture swizzle either: the flat shader reads a
// coverage texture's red channel as alpha itself. A phone's
// screen is two million pixels, and a browser without a usable GPU draws
// them on the CPU: RF_GL_LIGHT_PER_VERTEX moves the work that is the same at
// every pixel of a triangle (the light of a flat face, the sky's view ray,
// which is linear across the screen) to the vertices, for the same picture.
// RF_GL_VARIANTS builds the mesh and flat programs once per kind of draw
// (see the defines below) instead of one program branching on uniforms: a
// CPU rasteriser may run both sides of such a branch at every pixel.
inline constexpr const char* kShaderVersion =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n#define RF_GL_NO_SWIZZLE 1\n"
    "#define RF_GL_LIGHT_PER_VERTEX 1\n#define RF_GL_VARIANTS 1\n";
#define RF_GL_VARIANTS 1
#else
inline constexpr const char* kShaderVersion = "#version 330 core\n";
#endif

// Meshes: flat normals from the mesh, one directional light, sky/ground
// ambient, a surface pattern, distance fog. Silhouettes skip all of it.
// With RF_GL_VARIANTS each program is built for one kind of mesh, set by
// defines put before the source (kMeshVariantDefines): RF_MESH_UNLIT (a
// silhouette), RF_MESH_PATTERN (0 none, 1 wood, 2 grass) and RF_MESH_FOG (0
// for a mesh wholly nearer than the fog's start, whose fog is exactly zero).
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform vec3 uPatternScale;
#ifdef RF_GL_VARIANTS
// What each kind of mesh reads per pixel: the grass its world position (as
// does the fog), the wood its own coordinates.
#define RF_MESH_WORLD (!RF_MESH_UNLIT && (RF_MESH_FOG || RF_MESH_PATTERN == 2))
#define RF_MESH_LOCAL (!RF_MESH_UNLIT && RF_MESH_PATTERN == 1)
#define RF_MESH_LIT (!RF_MESH_UNLIT)
#else
#define RF_MESH_WORLD 1
#define RF_MESH_LOCAL 1
#define RF_MESH_LIT 1
#endif
#if RF_MESH_WORLD
out vec3 vWorld;
#endif
#if RF_MESH_LOCAL
out vec3 vLocal;
#endif
#ifdef RF_GL_LIGHT_PER_VERTEX
// Every vertex of a triangle has the face's normal: the light is the same
// at each of its pixels (front and back, for meshes seen from both sides).
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
flat out vec3 vLightFront;
flat out vec3 vLightBack;
vec3 Light(vec3 n) {
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    return ambient + uLightColor * diffuse;
}
#else
out vec3 vNormal;
#endif
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
#if RF_MESH_WORLD
    vWorld = w.xyz;
#endif
#ifdef RF_GL_LIGHT_PER_VERTEX
#if RF_MESH_LIT
    vec3 n = normalize(uNormalMatrix * aNormal);
    vLightFront = Light(n);
    vLightBack = Light(-n);
#endif
#else
    vNormal = uNormalMatrix * aNormal;
#endif
#if RF_MESH_LOCAL
    vLocal = aPos * uPatternScale;
#endif
    gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kMeshFragment = R"(
#ifdef RF_GL_VARIANTS
#define RF_MESH_WORLD (!RF_MESH_UNLIT && (RF_MESH_FOG || RF_MESH_PATTERN == 2))
#define RF_MESH_LOCAL (!RF_MESH_UNLIT && RF_MESH_PATTERN == 1)
#if RF_MESH_WORLD
in vec3 vWorld;
#endif
#if RF_MESH_LOCAL
in vec3 vLocal;
#endif
#else
in vec3 vWorld;
in vec3 vLocal;
#endif
#ifdef RF_GL_LIGHT_PER_VERTEX
flat in vec3 vLightFront;
flat in vec3 vLightBack;
#else
in vec3 vNormal;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
#endif
uniform vec4 uColor;
#ifndef RF_GL_VARIANTS
uniform int uUnlit;
uniform int uPattern;
#endif
uniform vec3 uFogColor;
uniform vec3 uFogParams;
uniform vec3 uCameraPos;
out vec4 fragColor;

#ifdef RF_GL_VARIANTS
float Pattern() {
#if RF_MESH_PATTERN == 1
    float f = fract(vLocal.y * 7.0 + vLocal.z * 2.0 + 0.25 * sin(vLocal.x * 2.1 + vLocal.z * 4.0));
    float grain = smoothstep(0.0, 0.18, f) * smoothstep(1.0, 0.75, f);
    float seam = step(0.965, fract(vLocal.x / 1.1 + 0.5));
    return mix(0.8, 1.0, grain) * (1.0 - 0.28 * seam);
#elif RF_MESH_PATTERN == 2
    float band = mod(floor(vWorld.x / 3.0), 2.0);
    return 1.0 - 0.07 * band;
#else
    return 1.0;
#endif
}

void main() {
#if RF_MESH_UNLIT
    fragColor = uColor;
#else
    vec3 base = uColor.rgb * Pattern();
    vec3 c = base * (gl_FrontFacing ? vLightFront : vLightBack);
#if RF_MESH_FOG
    float d = distance(vWorld, uCameraPos);
    float fog = clamp((d - uFogParams.x) / max(uFogParams.y - uFogParams.x, 0.001), 0.0, 1.0) * uFogParams.z;
    fragColor = vec4(mix(c, uFogColor, fog), uColor.a);
#else
    fragColor = vec4(c, uColor.a);
#endif
#endif
}
#else
float Pattern() {
    if (uPattern == 1) {
        // Wood: grain lines along X, a darker seam between planks.
        float f = fract(vLocal.y * 7.0 + vLocal.z * 2.0 + 0.25 * sin(vLocal.x * 2.1 + vLocal.z * 4.0));
        float grain = smoothstep(0.0, 0.18, f) * smoothstep(1.0, 0.75, f);
        float seam = step(0.965, fract(vLocal.x / 1.1 + 0.5));
        return mix(0.8, 1.0, grain) * (1.0 - 0.28 * seam);
    }
    if (uPattern == 2) {
        // Grass: mown bands across X.
        float band = mod(floor(vWorld.x / 3.0), 2.0);
        return 1.0 - 0.07 * band;
    }
    return 1.0;
}

void main() {
    if (uUnlit == 1) {
        fragColor = uColor;
        return;
    }
    vec3 base = uColor.rgb * Pattern();
#ifdef RF_GL_LIGHT_PER_VERTEX
    vec3 c = base * (gl_FrontFacing ? vLightFront : vLightBack);
#else
    vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    vec3 c = base * (ambient + uLightColor * diffuse);
#endif
    float d = distance(vWorld, uCameraPos);
    float fog = clamp((d - uFogParams.x) / max(uFogParams.y - uFogParams.x, 0.001), 0.0, 1.0) * uFogParams.z;
    fragColor = vec4(mix(c, uFogColor, fog), uColor.a);
}
#endif
)";

// The sky: one triangle over the whole target at the far plane (drawn after
// the meshes, it fills what they left); the colour follows the elevation of
// the view ray through each pixel.
// With RF_GL_LIGHT_PER_VERTEX the ray is found at the corners and carried
// across: from a perspective camera the near and far points of a pixel's
// ray are linear in its screen position (their w does not depend on it).
inline constexpr const char* kSkyVertex = R"(
#ifdef RF_GL_LIGHT_PER_VERTEX
uniform mat4 uInvViewProj;
out vec3 vRay;
#else
out vec2 vNdc;
#endif
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
#ifdef RF_GL_LIGHT_PER_VERTEX
    vec4 a = uInvViewProj * vec4(p, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(p, 1.0, 1.0);
    vRay = b.xyz / b.w - a.xyz / a.w;
#else
    vNdc = p;
#endif
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(
#ifdef RF_GL_LIGHT_PER_VERTEX
in vec3 vRay;
#else
in vec2 vNdc;
uniform mat4 uInvViewProj;
#endif
uniform vec3 uZenith;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
#ifdef RF_GL_LIGHT_PER_VERTEX
    vec3 dir = normalize(vRay);
#else
    vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
#endif
    float t = smoothstep(-0.02, 0.6, dir.y);
    fragColor = vec4(mix(uHorizon, uZenith, t), 1.0);
}
)";

// Particles, lines and the UI, one program: triangles with a colour per
// vertex times a texture (the plain white one for particles and lines);
// particles are cut round from their quad. Particles and lines are in world
// space (uScreen 0); the UI is in screen pixels from the bottom-left of a
// target uScreen pixels large. One program rather than two: on software GL
// each linked program holds about a megabyte of the driver's memory.
inline constexpr const char* kFlatVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
uniform vec2 uScreen;
out vec4 vColor;
out vec2 vUv;
void main() {
    vColor = aColor;
    vUv = aUv;
    if (uScreen.x > 0.0)
        gl_Position = vec4(aPos.xy / uScreen * 2.0 - 1.0, 0.0, 1.0);
    else
        gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

inline constexpr const char* kFlatFragment = R"(
in vec4 vColor;
in vec2 vUv;
#ifdef RF_GL_VARIANTS
// One program per kind of draw (RF_FLAT_KIND, kFlatVariantDefines): 0 the
// plain white texture, whose texel 1.0 leaves the colour as it is, so it is
// not read; 1 an RGBA image; 2 a coverage texture; 3 a particle, plain
// white and cut round.
#if RF_FLAT_KIND == 1 || RF_FLAT_KIND == 2
uniform sampler2D uTexture;
#endif
out vec4 fragColor;
void main() {
#if RF_FLAT_KIND == 1
    vec4 c = texture(uTexture, vUv) * vColor;
#elif RF_FLAT_KIND == 2
    vec4 c = vec4(1.0, 1.0, 1.0, texture(uTexture, vUv).r) * vColor;
#else
    vec4 c = vColor;
#endif
#if RF_FLAT_KIND == 3
    float d = length(vUv * 2.0 - 1.0);
    c.a *= 1.0 - smoothstep(0.7, 1.0, d);
    if (c.a < 0.01) discard;
#endif
    fragColor = c;
}
#else
uniform sampler2D uTexture;
uniform int uRound;
#ifdef RF_GL_NO_SWIZZLE
uniform int uCoverage;
#endif
out vec4 fragColor;
void main() {
    vec4 t = texture(uTexture, vUv);
#ifdef RF_GL_NO_SWIZZLE
    if (uCoverage == 1) t = vec4(1.0, 1.0, 1.0, t.r);
#endif
    vec4 c = t * vColor;
    if (uRound == 1) {
        float d = length(vUv * 2.0 - 1.0);
        c.a *= 1.0 - smoothstep(0.7, 1.0, d);
        if (c.a < 0.01) discard;
    }
    fragColor = c;
}
#endif
)";

#if defined(RF_GL_VARIANTS)
// The mesh programs, indexed by MeshVariant() in the renderer: lit ones by
// pattern (none, wood, grass) without fog, then the same with fog, then the
// silhouette.
inline constexpr const char* kMeshVariantDefines[] = {
    "#define RF_MESH_UNLIT 0\n#define RF_MESH_PATTERN 0\n#define RF_MESH_FOG 0\n",
    "#define RF_MESH_UNLIT 0\n#define RF_MESH_PATTERN 1\n#define RF_MESH_FOG 0\n",
    "#define RF_MESH_UNLIT 0\n#define RF_MESH_PATTERN 2\n#define RF_MESH_FOG 0\n",
    "#define RF_MESH_UNLIT 0\n#define RF_MESH_PATTERN 0\n#define RF_MESH_FOG 1\n",
    "#define RF_MESH_UNLIT 0\n#define RF_MESH_PATTERN 1\n#define RF_MESH_FOG 1\n",
    "#define RF_MESH_UNLIT 0\n#define RF_MESH_PATTERN 2\n#define RF_MESH_FOG 1\n",
    "#define RF_MESH_UNLIT 1\n#define RF_MESH_PATTERN 0\n#define RF_MESH_FOG 0\n",
};
// The flat programs, by RF_FLAT_KIND: plain, image, coverage, particle.
inline constexpr const char* kFlatVariantDefines[] = {
    "#define RF_FLAT_KIND 0\n",
    "#define RF_FLAT_KIND 1\n",
    "#define RF_FLAT_KIND 2\n",
    "#define RF_FLAT_KIND 3\n",
};
#else
inline constexpr const char* kMeshVariantDefines[] = {""};
inline constexpr const char* kFlatVariantDefines[] = {""};
#endif

}  // namespace rf::shaders
