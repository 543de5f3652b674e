// The frame: gather what the scenes show, then per camera the sky, the
// meshes, the lines, the particles and the see-through meshes; then the UI.
#include "platform/render/gl_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/log.h"
#include "platform/core/same_bits.h"
#include "platform/core/shape_source.h"
#include "platform/render/camera.h"
#include "platform/render/draw_list.h"
#include "platform/render/effects.h"
#include "platform/render/gl_api.h"
#include "platform/render/gl_shaders.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/particles.h"
#include "platform/render/render_settings.h"
#include "platform/render/render_texture.h"

namespace rf {
namespace {

constexpr glm::vec4 kNoCameraColor{0.08f, 0.09f, 0.11f, 1};  // the screen where no camera draws
constexpr int kCustomMeshKeepFrames = 300;                    // frames an unused custom mesh stays uploaded
constexpr size_t kMeshesBeforeEarlyEviction = 512;            // uploaded meshes; past this, unused ones go at once
constexpr int kUiTextureKeepFrames = 600;                     // frames an unused UI texture stays uploaded
// Rounding lengths to this step lets capsules of nearly equal proportions share one uploaded mesh.
// The drawn length is off by at most half a step, 1/64 of a radius, at each end.
constexpr float kCapsuleStep = 1.0f / 32.0f;                  // capsule length quantum, in radii

// A mesh in the GL, six floats a vertex and no index buffer. The struct has no destructor, so a
// copy shares the same GL names; EvictUnused and Release delete them.
struct GpuMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLsizei vertexCount = 0;
    bool closed = true;  // back faces may be culled
    float radius = 0;    // of a sphere about the mesh's origin that holds every vertex
    // The frame number at which AddItem last took the mesh; EvictUnused measures its age from
    // here.
    uint64_t lastUsed = 0;
};

// One mesh to draw, gathered once a frame and shared by the cameras. The mesh pointer leads into
// Impl::meshes, so no mesh may be erased between gathering and the last draw.
struct DrawItem {
    GpuMesh* mesh;
    glm::mat4 model;
    glm::vec4 color;
    glm::vec3 patternScale;
    // One bit for the object's layer, tested against a camera's culling mask.
    uint32_t layerBit;
    bool silhouette;
    // SurfacePattern as a number: 0 plain, 1 wood, 2 grass. MeshVariant and the shader's uniform
    // rely on that order.
    int pattern;
};

// A playing burst with its object's placement copied at gather time. The particles themselves are
// not stored; BuildParticles works them out again for each camera.
struct ParticleItem {
    const ParticleSystem* system;
    glm::vec3 origin;
    glm::vec3 up;
    uint32_t layerBit;
    // From the object's name and its place in the gathering, so two objects of the same name throw
    // different particles.
    uint32_t seed;
};

struct LineItem {
    const LineRenderer* line;
    uint32_t layerBit;
};

// The vertex of lines and particles. Init describes this layout to the GL by offsetof, so a new or
// changed member needs its attribute pointer changed there too.
struct FlatVertex {
    glm::vec3 pos;
    glm::vec4 color;
    glm::vec2 uv;
};

// A framebuffer: multisampled colour and depth, resolved into a plain one
// that is read back. Without multisampling the plain one is drawn directly.
#if defined(__EMSCRIPTEN__)
// The canvas has no alpha channel, and WebGL resolves a multisampled buffer
// into it only when both have the same format.
constexpr GLenum kTargetColorFormat = GL_RGB8;
#else
constexpr GLenum kTargetColorFormat = GL_RGBA8;
#endif

struct Target {
    int width = 0, height = 0, samples = 0;
    GLuint drawFbo = 0, drawColor = 0, drawDepth = 0;
    GLuint readFbo = 0, readColor = 0, readDepth = 0;

    // Frees what was made and sets the fields back to zero, so a second call does nothing. The GL
    // context must be current if there are buffers to free.
    void Release() {
        if (drawFbo) glDeleteFramebuffers(1, &drawFbo);
        if (readFbo) glDeleteFramebuffers(1, &readFbo);
        const GLuint rbs[] = {drawColor, drawDepth, readColor, readDepth};
        for (GLuint rb : rbs)
            if (rb) glDeleteRenderbuffers(1, &rb);
        *this = Target{};
    }
    // `plain`: also the single-sampled buffer that is read back. False when
    // the buffers cannot be made.
    bool Make(int w, int h, int s, bool plain = true) {
        // The old buffers go first, which lets Make serve as a resize.
        Release();
        width = w;
        height = h;
        // One sample is the same as none. Zero selects the plain storage calls and skips the
        // multisampled buffer below.
        samples = s > 1 ? s : 0;
        // Makes a framebuffer with one colour and one depth renderbuffer and leaves it bound. The
        // names are written to the caller's fields even when the result is incomplete, so that the
        // caller can delete them.
        auto makeFbo = [](int w, int h, int s, GLuint& fbo, GLuint& color, GLuint& depth) {
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glGenRenderbuffers(1, &color);
            glBindRenderbuffer(GL_RENDERBUFFER, color);
            if (s) glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, kTargetColorFormat, w, h);
            else glRenderbufferStorage(GL_RENDERBUFFER, kTargetColorFormat, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            if (s) glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
            else glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
            return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        };
        // Without `plain` readFbo stays 0, and the picture has to be resolved into a framebuffer
        // the caller names.
        bool ok = !plain || makeFbo(w, h, 0, readFbo, readColor, readDepth);
        if (ok && samples && !makeFbo(w, h, samples, drawFbo, drawColor, drawDepth)) {
            // No multisampling here: draw into the plain buffer, if there is one.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &drawFbo);
            glDeleteRenderbuffers(1, &drawColor);
            glDeleteRenderbuffers(1, &drawDepth);
            // With drawFbo back at 0, DrawFbo falls through to the plain buffer and Resolve has
            // nothing to copy.
            drawFbo = drawColor = drawDepth = 0;
            samples = 0;
            // If no plain buffer was asked for, there is now nothing to draw into, and Make
            // reports failure.
            ok = plain;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }
    GLuint DrawFbo() const { return drawFbo ? drawFbo : readFbo; }
    // Copies the multisampled picture into `into` (the plain buffer by default).
    void Resolve(GLuint into = 0, bool toPlain = true) const {
        // Without multisampling the picture was drawn straight into the plain buffer.
        if (!drawFbo) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toPlain ? readFbo : into);
        // Both rectangles are equal because a blit out of a multisampled buffer cannot scale. Only
        // colour is copied; the depth is not needed once the cameras are done.
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

// The GL's copy of a UiTexture, found by its id. The version tells whether the texels are stale;
// size and format tell whether the storage can be refilled in place or must be made anew.
struct UiGpuTexture {
    GLuint tex = 0;
    uint64_t version = 0;
    int width = 0, height = 0;
    UiTextureFormat format = UiTextureFormat::Rgba;
    uint64_t lastUsed = 0;
};

// `defines`: put between the version line and the source (a program's variant).
GLuint Compile(GLenum type, const char* defines, const char* body, std::string* error) {
    const GLuint s = glCreateShader(type);
    // GLSL wants the version line before anything else, so the defines go between it and the body.
    const char* parts[] = {shaders::kShaderVersion, defines, body};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        // Zero is not a valid shader name, so Link can test the result directly.
        return 0;
    }
    return s;
}

// Compiles both stages with the same defines and links them. Returns 0 on failure, with the reason
// in `error` if that is given, and leaves no shader or program behind.
GLuint Link(const char* vs, const char* fs, std::string* error, const char* defines = "") {
    const GLuint v = Compile(GL_VERTEX_SHADER, defines, vs, error);
    if (!v) return 0;
    const GLuint f = Compile(GL_FRAGMENT_SHADER, defines, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Detached, the compiled shaders are freed now rather than with the
    // program: the driver keeps a compiler's copy of each until then.
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("shaders do not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Sampling of a UI texture: `filter` is GL_LINEAR for images, GL_NEAREST for
// the plain white one (one texel read per pixel on software GL). Set before
// the storage is made, so the driver makes one level and no mipmap chain.
void SetUiSampling(GLint filter = GL_LINEAR) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

// Mixes in one byte at a time, xor first and then multiply, wrapping modulo 2^64. `h` is the
// running state, so the result of one call can start the next.
uint64_t HashBytes(uint64_t h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 1099511628211ULL;
    }
    return h;
}

// A fast hash of a buffer, eight bytes at a time.
uint64_t HashWords(uint64_t h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        // Copied rather than read through a cast pointer, because the data need not be aligned to
        // eight bytes.
        std::memcpy(&w, b + i, 8);
        h = (h ^ w) * 0x9e3779b97f4a7c15ULL;
        // A multiplication carries changes only towards the higher bits; the shift brings them
        // back down so that the next word meets a mixed state.
        h ^= h >> 29;
    }
    // The last zero to seven bytes. A buffer of 20 bytes takes two words above and four single
    // bytes here.
    for (; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ULL;
    return h ^ (h >> 32);
}

// The index is mixed into the starting state and the low 32 bits are kept. The same name and index
// give the same seed in each frame, so a burst keeps its particles while it plays.
uint32_t HashName(const std::string& s, uint32_t index) {
    return static_cast<uint32_t>(HashBytes(14695981039346656037ULL ^ index, s.data(), s.size()));
}

// Key of a built-in mesh: the shape in the top byte, a parameter below.
uint64_t ShapeKey(MeshShape shape, uint32_t param = 0) {
    // The added one keeps the top byte from being zero for the first shape. Capsule is 2 in the
    // enum, so a capsule of 16 steps has 3 in the top byte and 16 in the low bits.
    return (static_cast<uint64_t>(static_cast<int>(shape) + 1) << 56) | param;
}

}  // namespace

// Looks for known software rasterizers anywhere in the GL_RENDERER string, since drivers put
// versions and device details around the name. A null name matches none of them and counts as
// hardware.
bool IsSoftwareRenderer(const char* name) {
    const std::string n = name ? name : "";
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software Rasterizer"})
        if (n.find(soft) != std::string::npos) return true;
    return false;
}

// The GL objects, the caches and the lists of the frame being drawn. The GL names belong to the
// context that was current in Init, and Release must run with that context to free them.
struct GlRenderer::Impl {
    GlRendererOptions options;
    int samples = 0;  // in use: the asked samples, none on a software renderer
    // Set at the end of a successful Init. Render and ReadScreen do nothing without it, and the
    // destructor uses it to decide whether there is anything to free.
    bool ready = false;
    // Raised at the start of each Render, so the first frame is 1. It is the clock for the
    // lastUsed stamps.
    uint64_t frame = 0;

    // The mesh and flat programs: one of each, or one per kind of draw with
    // RF_GL_VARIANTS (the shaders' header lists them). The flat ones also
    // draw the UI.
    struct MeshProgram {
        GLuint id = 0;
        // Init fills these by position from a brace list, so the order here and there must stay
        // the same. A uniform that a variant does not use has location -1, which the GL ignores
        // when it is set.
        GLint model, viewProj, normalMatrix, patternScale, color, unlit, pattern, lightDir, lightColor, skyAmbient,
            groundAmbient, fogColor, fogParams, cameraPos;
        bool set = false;  // the camera's uniforms are set (for the camera being drawn)
        // The item uniforms last given (for the camera being drawn): a draw
        // that needs the same skips the call. Compared bit for bit.
        bool itemSet = false;
        glm::mat3 lastNormal{};
        glm::vec3 lastPatternScale{};
        glm::vec4 lastColor{};
    };
    // What the mesh draws of one pass have set: a draw repeats no call that
    // would leave the state as it is. A browser checks and forwards every
    // call to the process that draws, one by one.
    struct MeshPassState {
        GLuint program = 0;
        int cull = -1;          // GL_CULL_FACE: -1 not known yet, 0 off, 1 on
        GLenum frontFace = 0;   // 0 = not known yet
        GLuint vao = 0;         // 0 = not known yet
    };
    // Sized by the shaders' list of variants; MeshVariant picks the index, so its numbers must
    // follow the order of that list.
    std::array<MeshProgram, std::size(shaders::kMeshVariantDefines)> meshPrograms{};
    GLuint skyProgram = 0;
    struct {
        GLint invViewProj, zenith, horizon;
    } su{};
    struct FlatProgram {
        GLuint id = 0;
        GLint viewProj, screen, round, texture;
#if defined(RF_GL_NO_SWIZZLE)
        GLint coverage;  // the browser's GL has no texture swizzle: the shader reads coverage itself
#endif
    };
    std::array<FlatProgram, std::size(shaders::kFlatVariantDefines)> flatPrograms{};
    // What a flat draw is, as the flat programs are indexed.
    enum class FlatKind { Plain, Image, Coverage, Particle };

    // The core profile refuses to draw with no vertex array bound, even when the shader reads no
    // attributes, as for the sky triangle.
    GLuint emptyVao = 0;
    GLuint flatVao = 0, flatVbo = 0;
    // The size of the storage behind flatVbo, not the number of vertices in use. It grows in
    // UploadFlat and does not shrink.
    size_t flatCapacity = 0;  // vertices
    GLuint uiVao = 0, uiVbo = 0;
    size_t uiCapacity = 0;  // vertices
    // One white texel, bound where a flat draw has no texture of its own, so that the vertex
    // colour comes through unchanged.
    GLuint whiteTexture = 0;

    bool offscreen = false;
    bool pendingClear = false;  // the bound target is owed a clear to pendingClearColor
    glm::vec4 pendingClearColor{0};
    GLsync lastFrameDone = nullptr;  // the previous frame's fence
    Target screen;
    std::unordered_map<const RenderTexture*, Target> textureTargets;
    // Keyed by ShapeKey. An unordered_map does not move its elements when it grows, so the GpuMesh
    // pointers held by DrawItems survive uploads later in the same gathering; only erasing ends
    // them.
    std::unordered_map<uint64_t, GpuMesh> meshes;
    std::unordered_map<int, UiGpuTexture> uiTextures;

    // Per-frame lists, kept to reuse their storage.
    std::vector<Camera*> cameras;
    // AddItem sorts items into these by alpha: opaque ones are drawn nearest first before the sky,
    // blended ones farthest first at the end.
    std::vector<DrawItem> opaque, blended;
    std::vector<ParticleItem> particleItems;
    std::vector<LineItem> lineItems;
    std::vector<Particle> particles;
    std::vector<FlatVertex> flat;
    std::vector<UiVertex> uiVertices;
    // Pairs of sort key and index into `blended` or `opaque`, so sorting moves small pairs instead
    // of whole items with their matrices.
    std::vector<std::pair<float, size_t>> blendOrder, drawOrder;

    // Makes no GL call. GlRenderer's destructor calls Release first when the renderer is ready.
    ~Impl() = default;

    // Copies the vertices into a new buffer and stores the mesh under `key`. Callers look the key
    // up first, because a mesh already stored there would be overwritten with its GL names still
    // in use.
    GpuMesh* Upload(uint64_t key, const MeshData& data, bool closed) {
        GpuMesh m;
        m.closed = closed;
        m.vertexCount = data.vertexCount();
        // Steps one vertex, six floats, at a time and reads the leading position. The radius is
        // taken about the mesh's origin, not its middle, because MeshVariant measures from the
        // model matrix's translation.
        for (size_t i = 0; i + 2 < data.vertices.size(); i += 6)
            m.radius = std::max(m.radius, glm::length(glm::vec3(data.vertices[i], data.vertices[i + 1],
                                                                data.vertices[i + 2])));
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        // Unbound so that later attribute calls cannot change this mesh's layout by accident.
        glBindVertexArray(0);
        return &(meshes[key] = m);
    }

    // Builds a fixed shape the first time it is asked for and finds it by key afterwards. Capsules
    // and custom meshes have their own functions, as their keys need more than the shape.
    GpuMesh* Builtin(MeshShape shape) {
        const uint64_t key = ShapeKey(shape);
        if (auto it = meshes.find(key); it != meshes.end()) return &it->second;
        switch (shape) {
            case MeshShape::Sphere: return Upload(key, BuildSphereMesh(), true);
            case MeshShape::Cylinder: return Upload(key, BuildCylinderMesh(), true);
            case MeshShape::Wedge: return Upload(key, BuildWedgeMesh(), true);
            default: return Upload(key, BuildBoxMesh(), true);
        }
    }

    // A capsule of radius 1 whose straight part is 2 * halfLength radii.
    GpuMesh* Capsule(float halfLength) {
        // Half length 0.51 gives 16.32 steps and is rounded to 16. The clamp limits the count to
        // 32000, so it fits the low bits of the key.
        const auto steps = static_cast<uint32_t>(std::lround(std::clamp(halfLength, 0.0f, 1000.0f) / kCapsuleStep));
        const uint64_t key = ShapeKey(MeshShape::Capsule, steps);
        if (auto it = meshes.find(key); it != meshes.end()) return &it->second;
        // Built from the rounded length, not the asked one, so the mesh does not depend on which
        // of the capsules sharing this key came first.
        return Upload(key, BuildCapsuleMesh(static_cast<float>(steps) * kCapsuleStep), true);
    }

    // Custom meshes are keyed by their content (hashed every frame, a few
    // hundred kilobytes at most), so any change shows and copies share.
    template <class Index>
    GpuMesh* Custom(const std::vector<glm::vec3>& vertices, const std::vector<Index>& triangles) {
        // Less than one whole triangle: there is nothing to draw.
        if (vertices.empty() || triangles.size() < 3) return nullptr;
        uint64_t h = HashWords(0x9e3779b97f4a7c15ULL, vertices.data(), vertices.size() * sizeof(glm::vec3));
        // The vertex count goes into the state between the two buffers, so that the place where
        // one ends and the other begins also counts.
        h = HashWords(h ^ vertices.size(), triangles.data(), triangles.size() * sizeof(Index));
        // The hash is cut to 56 bits so that the top byte still says Custom, which is how
        // EvictUnused tells these meshes from the built-in ones.
        const uint64_t key = ShapeKey(MeshShape::Custom) ^ (h & 0x00ffffffffffffffULL);
        if (auto it = meshes.find(key); it != meshes.end()) return &it->second;
        MeshData data = BuildCustomMesh(vertices, triangles);
        if (data.vertexCount() == 0) return nullptr;
        // Not marked closed: the given triangles need not enclose a volume, so their back faces
        // are drawn as well.
        return Upload(key, data, false);
    }

    GpuMesh* CustomOf(const MeshFilter& mf) { return Custom(mf.vertices, mf.triangles); }

    void EvictUnused(uint64_t keepFrames) {
        for (auto it = meshes.begin(); it != meshes.end();) {
            // Built-in shapes and capsules stay until Release; only custom meshes, whose key
            // changes with each edit, are dropped for age.
            const bool custom = (it->first >> 56) == static_cast<uint64_t>(static_cast<int>(MeshShape::Custom) + 1);
            // The age is 0 for a mesh used in the frame just drawn, so even a limit of 1 keeps
            // what is on screen.
            if (custom && frame - it->second.lastUsed >= keepFrames) {
                glDeleteBuffers(1, &it->second.vbo);
                glDeleteVertexArrays(1, &it->second.vao);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = uiTextures.begin(); it != uiTextures.end();) {
            // Needs no test of the kind: a texture dropped here is uploaded again by UiTextureFor
            // when the UI next draws it.
            if (frame - it->second.lastUsed > static_cast<uint64_t>(kUiTextureKeepFrames)) {
                glDeleteTextures(1, &it->second.tex);
                it = uiTextures.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The mesh and its placement in the object's frame for what `o` shows.
    GpuMesh* Shape(const SceneObject& o, glm::mat4& local, glm::vec3& patternScale) {
        // A MeshFilter takes precedence over the colliders below. The scale is applied before the
        // shift, so `center` is in the object's own units and is not multiplied by `size`.
        if (const MeshFilter* mf = o.GetComponent<MeshFilter>()) {
            const glm::mat4 t = glm::translate(glm::mat4(1), mf->center);
            if (mf->shape == MeshShape::Capsule) {
                const float r = std::max(mf->size.x, 1e-4f);
                // The height includes both round ends, so it cannot be less than two radii;
                // shorter ones become a sphere. The floor on the radius above keeps the division
                // below finite.
                const float h = std::max(mf->size.y, 2 * r);
                local = glm::scale(t, glm::vec3(r));
                patternScale = glm::vec3(r);
                // The mesh has radius 1 and is scaled evenly, so the length is passed in radii.
                // Radius 0.5 and height 2 give (1 - 0.5) / 0.5 = 1, a straight part of two radii
                // or one unit.
                return Capsule((h * 0.5f - r) / r);
            }
            local = glm::scale(t, mf->size);
            patternScale = mf->size;
            if (mf->shape == MeshShape::Custom) return CustomOf(*mf);
            return Builtin(mf->shape);
        }
        // No mesh: the first enabled component with a shape of its own (a collider).
        for (const auto& c : o.components()) {
            // Asks for the interface, so the renderer needs to know no collider type. Components
            // without an outline, or switched off, are passed over.
            const auto* source = dynamic_cast<const ShapeSource*>(c.get());
            if (!source || !c->enabled()) continue;
            const ShapeOutline s = source->Outline();
            switch (s.kind) {
                case ShapeOutline::Kind::Box:
                    local = glm::scale(glm::translate(glm::mat4(1), s.center), s.size);
                    patternScale = s.size;
                    return Builtin(MeshShape::Box);
                case ShapeOutline::Kind::Sphere:
                    // Scaled by the diameter: a collider of radius 0.5 leaves the shared sphere
                    // mesh at its own size.
                    local = glm::scale(glm::translate(glm::mat4(1), s.center), glm::vec3(2 * s.radius));
                    patternScale = glm::vec3(2 * s.radius);
                    return Builtin(MeshShape::Sphere);
                case ShapeOutline::Kind::Capsule: {
                    const float r = std::max(s.radius, 1e-4f);
                    const float h = std::max(s.height, 2 * r);
                    glm::mat4 m = glm::translate(glm::mat4(1), s.center);
                    // The rotation takes the Y axis to X for direction 0, and the next line takes
                    // it to Z for direction 2. Direction 1 needs no turn.
                    if (s.direction == 0) m = glm::rotate(m, -glm::half_pi<float>(), glm::vec3(0, 0, 1));
                    if (s.direction == 2) m = glm::rotate(m, glm::half_pi<float>(), glm::vec3(1, 0, 0));
                    local = glm::scale(m, glm::vec3(r));
                    patternScale = glm::vec3(r);
                    return Capsule((h * 0.5f - r) / r);
                }
                case ShapeOutline::Kind::Mesh:
                    local = glm::mat4(1);
                    patternScale = glm::vec3(1);
                    // The points are used as they are, with no shift or scale. Both pointers are
                    // dereferenced, so an outline of this kind must carry them.
                    return Custom(*s.vertices, *s.triangles);
            }
        }
        return nullptr;
    }

    // Takes the shape, placement and layer from `shapeOwner` but the colour and pattern from `r`.
    // For an ordinary renderer they are the same object; for a skinned one the owner is a bone.
    void AddItem(const SceneObject& shapeOwner, const MeshRenderer& r) {
        glm::mat4 local(1);
        glm::vec3 patternScale(1);
        GpuMesh* mesh = Shape(shapeOwner, local, patternScale);
        // Nothing is added for an object without a shape. Gather compares the list sizes to notice
        // this.
        if (!mesh) return;
        mesh->lastUsed = frame;
        // The shape's local placement is applied first, then the object's. Masking the layer with
        // 31 keeps the shift within the 32 bits.
        DrawItem item{mesh,
                      shapeOwner.transform().localToWorldMatrix() * local,
                      r.color,
                      patternScale,
                      1u << (shapeOwner.layer() & 31),
                      r.silhouette,
                      static_cast<int>(r.pattern)};
        (r.color.a < 0.999f ? blended : opaque).push_back(item);
    }

    // Descendants drawn by a skinned renderer: a MeshFilter and no renderer.
    void AddSkinnedBones(const SceneObject& o, const MeshRenderer& r) {
        // Walks the children depth first. An inactive child ends its branch. A child with a
        // renderer of its own is not drawn here, but its descendants are still visited unless that
        // renderer is a skinned one, which draws them itself.
        for (const Transform* child : o.transform().children()) {
            const SceneObject& c = child->object();
            if (!c.activeInHierarchy()) continue;
            if (!c.GetComponent<MeshRenderer>() && c.GetComponent<MeshFilter>()) AddItem(c, r);
            if (!c.GetComponent<SkinnedMeshRenderer>()) AddSkinnedBones(c, r);
        }
    }

    // Sorts the components of a scene's visible objects into the frame's lists. `index` runs on
    // from one scene to the next, so objects of the two scenes do not share numbers.
    void Gather(Scene& scene, uint32_t& index) {
        for (const auto& owned : scene.objects()) {
            const SceneObject& o = *owned;
            // Counted before the test below, so hiding an object does not shift the particle seeds
            // of the objects after it.
            ++index;
            if (!o.activeInHierarchy() || o.IsDestroyRequested()) continue;
            for (const auto& c : o.components()) {
                SceneComponent* comp = c.get();
                if (!comp->enabled()) continue;
                if (auto* cam = dynamic_cast<Camera*>(comp)) {
                    cameras.push_back(cam);
                } else if (auto* r = dynamic_cast<MeshRenderer*>(comp)) {
                    // If AddItem leaves both lists as long as before, the renderer had no shape of
                    // its own, and a skinned one then draws its bones instead.
                    const size_t before = opaque.size() + blended.size();
                    AddItem(o, *r);
                    if (dynamic_cast<SkinnedMeshRenderer*>(r) && opaque.size() + blended.size() == before)
                        AddSkinnedBones(o, *r);
                } else if (auto* ps = dynamic_cast<ParticleSystem*>(comp)) {
                    if (ps->isPlaying())
                        particleItems.push_back({ps, o.transform().position(), o.transform().up(),
                                                 1u << (o.layer() & 31), HashName(o.name(), index)});
                } else if (auto* line = dynamic_cast<LineRenderer*>(comp)) {
                    // A line needs two points to have a segment. The positions are read through
                    // the pointer when the camera draws, not copied.
                    if (line->positions.size() >= 2) lineItems.push_back({line, 1u << (o.layer() & 31)});
                }
            }
        }
    }

    // Uniforms go to whichever program is current, so `mu` must have been made current first, as
    // DrawMesh does.
    void SetCameraUniforms(const MeshProgram& mu, const glm::mat4& viewProj, const glm::vec3& fogColor,
                           const glm::vec3& cameraPos) {
        glUniformMatrix4fv(mu.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        const RenderSettings& s = RenderSettings::Current();
        glm::vec3 l = s.lightDirection;
        // A zero light direction cannot be normalised and would spread NaN through the shading;
        // straight down is used instead.
        l = glm::length(l) > 1e-6f ? glm::normalize(l) : glm::vec3(0, -1, 0);
        glUniform3fv(mu.lightDir, 1, glm::value_ptr(l));
        glUniform3fv(mu.lightColor, 1, glm::value_ptr(s.lightColor));
        glUniform3fv(mu.skyAmbient, 1, glm::value_ptr(s.skyAmbient));
        glUniform3fv(mu.groundAmbient, 1, glm::value_ptr(s.groundAmbient));
        glUniform3fv(mu.fogColor, 1, glm::value_ptr(fogColor));
        glUniform3f(mu.fogParams, s.fogStart, s.fogEnd, s.fogMaximum);
        glUniform3fv(mu.cameraPos, 1, glm::value_ptr(cameraPos));
    }

    // The mesh program for an item (the one program without RF_GL_VARIANTS).
    size_t MeshVariant(const DrawItem& item, const glm::vec3& eye) const {
#if defined(RF_GL_VARIANTS)
        // The numbers index the variant list: 0 to 2 are plain, wood and grass with fog, 3 to 5
        // the same without fog, and 6 the silhouette.
        if (item.silhouette) return 6;
        const size_t pattern = item.pattern == 1 || item.pattern == 2 ? static_cast<size_t>(item.pattern) : 0;
        // No fog where it is zero at every pixel: no fog at all, or a mesh
        // wholly nearer than where it starts (with a margin for rounding).
        const RenderSettings& s = RenderSettings::Current();
        const glm::mat3 m3(item.model);
        // The mesh's radius is in its own units; the longest column of the matrix is its largest
        // axis scale.
        const float scale = std::max({glm::length(m3[0]), glm::length(m3[1]), glm::length(m3[2])});
        // The distance to the mesh's origin plus its scaled radius. Radius 1 at scale 2, ten units
        // away, gives 12, or 12.022 with the margin, so with fog starting at 20 the variant
        // without fog is taken.
        const float farthest = glm::distance(glm::vec3(item.model[3]), eye) + item.mesh->radius * scale;
        const bool fogFree = s.fogMaximum == 0 || farthest * 1.001f + 0.01f < s.fogStart;
        return pattern + (fogFree ? 0 : 3);
#else
        (void)item;
        (void)eye;
        return 0;
#endif
    }

    // Draws an item with its program (set up for the camera on first use).
    void DrawMesh(const DrawItem& item, const glm::mat4& viewProj, const glm::vec3& fogColor, const glm::vec3& eye,
                  MeshPassState& pass, GlRenderStats& stats) {
        MeshProgram& mu = meshPrograms[MeshVariant(item, eye)];
        if (mu.id != pass.program) {
            glUseProgram(mu.id);
            pass.program = mu.id;
        }
        // DrawCamera clears `set` on the programs, so the first draw with each one sends that
        // camera's values. Dropping itemSet then makes the item's uniforms go out again too.
        if (!mu.set) {
            SetCameraUniforms(mu, viewProj, fogColor, eye);
            mu.set = true;
            mu.itemSet = false;
        }
        // Sent without a comparison, unlike the uniforms below, as the placement is expected to
        // differ from item to item.
        glUniformMatrix4fv(mu.model, 1, GL_FALSE, glm::value_ptr(item.model));
        const glm::mat3 m3(item.model);
        const float det = glm::determinant(m3);
        // The inverse transpose keeps normals square to the surface under uneven scale: stretching
        // x by 2 halves a normal's x. A mesh flattened to no volume has no inverse, so the
        // identity is used.
        const glm::mat3 normal = std::abs(det) > 1e-12f ? glm::transpose(glm::inverse(m3)) : glm::mat3(1);
        if (!mu.itemSet || !SameBits(normal, mu.lastNormal)) glUniformMatrix3fv(mu.normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
        if (!mu.itemSet || !SameBits(item.patternScale, mu.lastPatternScale))
            glUniform3fv(mu.patternScale, 1, glm::value_ptr(item.patternScale));
        if (!mu.itemSet || !SameBits(item.color, mu.lastColor)) glUniform4fv(mu.color, 1, glm::value_ptr(item.color));
        // Remembered per program, since uniform values belong to the program and stay there while
        // another is current.
        mu.lastNormal = normal;
        mu.lastPatternScale = item.patternScale;
        mu.lastColor = item.color;
        mu.itemSet = true;
#if !defined(RF_GL_VARIANTS)
        // With a single program the shader chooses at run time, so it is told what the variants
        // have compiled in.
        glUniform1i(mu.unlit, item.silhouette ? 1 : 0);
        glUniform1i(mu.pattern, item.pattern);
#endif
        const int cull = item.mesh->closed ? 1 : 0;
        if (cull != pass.cull) {
            if (cull) glEnable(GL_CULL_FACE);
            else glDisable(GL_CULL_FACE);
            pass.cull = cull;
        }
        if (cull) {
            // A negative determinant means the model is mirrored, which reverses the winding of
            // its triangles. Without the switch culling would remove the outside and show the
            // inside.
            const GLenum front = det < 0 ? GL_CW : GL_CCW;
            if (front != pass.frontFace) {
                glFrontFace(front);
                pass.frontFace = front;
            }
        }
        if (item.mesh->vao != pass.vao) {
            glBindVertexArray(item.mesh->vao);
            pass.vao = item.mesh->vao;
        }
        glDrawArrays(GL_TRIANGLES, 0, item.mesh->vertexCount);
        ++stats.drawCalls;
        stats.triangles += item.mesh->vertexCount / 3;
    }

    // Leaves flatVao bound with the contents of `flat` in its buffer, ready for the draw that
    // follows. Each call overwrites the previous vertices, so a batch must be drawn before the
    // next is uploaded.
    void UploadFlat() {
        glBindVertexArray(flatVao);
        glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
        if (flat.size() > flatCapacity) {
            // Growing to at least twice the old size keeps reallocations rare: with room for 100
            // vertices, a need of 120 makes room for 200. The null data only reserves storage.
            flatCapacity = std::max(flat.size(), flatCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flatCapacity * sizeof(FlatVertex)), nullptr,
                         GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(flat.size() * sizeof(FlatVertex)), flat.data());
    }

    // Turns each segment of the visible lines into a flat quad turned towards the eye. The result
    // depends on the eye, so it is rebuilt for each camera.
    void BuildLines(uint32_t mask, const glm::vec3& eye) {
        flat.clear();
        for (const LineItem& li : lineItems) {
            if (!(li.layerBit & mask)) continue;
            const auto& pts = li.line->positions;
            const float half = li.line->width * 0.5f;
            for (size_t i = 0; i + 1 < pts.size(); ++i) {
                const glm::vec3 a = pts[i], b = pts[i + 1];
                const glm::vec3 d = b - a;
                // Two equal points have no direction to build a quad from.
                if (glm::length(d) < 1e-6f) continue;
                // The cross product of the segment and the direction to the eye is square to both,
                // so the quad's width lies across the view.
                glm::vec3 side = glm::cross(d, eye - (a + b) * 0.5f);
                // A segment pointing straight at the eye has no sideways direction, and
                // normalising would divide by zero.
                if (glm::length(side) < 1e-6f) continue;
                side = glm::normalize(side) * half;
                const glm::vec4 c = li.line->color;
                const FlatVertex v[4] = {{a - side, c, {0, 0}}, {b - side, c, {1, 0}}, {b + side, c, {1, 1}},
                                         {a + side, c, {0, 1}}};
                // The four corners run round the quad, so the triangles 0-1-2 and 0-2-3 share its
                // diagonal.
                flat.insert(flat.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
            }
        }
    }

    // Fills `flat` anew, so the lines built before must already have been drawn. `right` and `up`
    // are the camera's axes, which makes each quad face the picture plane.
    void BuildParticles(uint32_t mask, const glm::vec3& right, const glm::vec3& up, GlRenderStats& stats) {
        flat.clear();
        particles.clear();
        for (const ParticleItem& pi : particleItems)
            if (pi.layerBit & mask) SimulateParticles(*pi.system, pi.origin, pi.up, pi.seed, particles);
        for (const Particle& p : particles) {
            // Half the size to each side of the centre, so the quad's edge is the particle's size.
            const glm::vec3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
            const FlatVertex v[4] = {{p.position - r - u, p.color, {0, 0}}, {p.position + r - u, p.color, {1, 0}},
                                     {p.position + r + u, p.color, {1, 1}}, {p.position - r + u, p.color, {0, 1}}};
            flat.insert(flat.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
        }
        // Added up over the cameras: a burst seen by two of them counts twice.
        stats.particles += static_cast<int>(particles.size());
    }

    // Draws the gathered lists through one camera into the framebuffer the caller has bound. The
    // order matters: the clear, opaque meshes, the sky behind them, then the blended things, which
    // need the colours behind them to be there already.
    void DrawCamera(Camera& cam, int width, int height, GlRenderStats& stats) {
        const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
        // The near plane must be above zero and the far plane beyond it, or the projection divides
        // by zero. The field of view is clamped below for the same reason, as its tangent fails at
        // 180 degrees.
        const float nearPlane = std::max(cam.nearClipPlane, 1e-3f);
        const float farPlane = std::max(cam.farClipPlane, nearPlane * 1.01f);
        const glm::mat4 view = cam.viewMatrix();
        const glm::mat4 proj = glm::perspective(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)), aspect,
                                                nearPlane, farPlane);
        const glm::mat4 viewProj = proj * view;
        const glm::vec3 eye = cam.transform().position();
        const RenderSettings& settings = RenderSettings::Current();
        const glm::vec3 horizon = settings.Horizon(cam.backgroundColor);
        // Distant meshes fade into the horizon's colour; a camera with a flat background replaces
        // it with that background below.
        glm::vec3 fogColor = horizon;

        glViewport(0, 0, width, height);
        // The GL clears depth only while depth writes are on, and clears only inside the scissor
        // rectangle, so both are reset before any clear.
        glDepthMask(GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        // The target's own clear, when still owed, goes in with this camera's:
        // one clear instead of two.
        const bool owed = pendingClear;
        pendingClear = false;
        switch (cam.clearFlags) {
            case Camera::ClearFlags::Skybox:  // the sky goes in after the meshes
                // With no clear owed, the colours of an earlier camera stay until the sky covers
                // them.
                if (owed) ClearTarget();
                else glClear(GL_DEPTH_BUFFER_BIT);
                break;
            case Camera::ClearFlags::SolidColor:
                glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b,
                             cam.backgroundColor.a);
                // Covers colour and depth, so an owed clear is settled here whatever its colour
                // was.
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                fogColor = glm::vec3(cam.backgroundColor);
                break;
            case Camera::ClearFlags::Depth:
            case Camera::ClearFlags::Nothing:
                // The owed clear comes before the flags: the first camera on a target starts from
                // a cleared picture even if it asks to clear nothing.
                if (owed) ClearTarget();
                else if (cam.clearFlags == Camera::ClearFlags::Depth) glClear(GL_DEPTH_BUFFER_BIT);
                break;
        }

        // Meshes nearest first, so that hidden pixels are rejected before shading.
        const uint32_t mask = cam.cullingMask;
        drawOrder.clear();
        for (size_t i = 0; i < opaque.size(); ++i)
            if (opaque[i].layerBit & mask) {
                const glm::vec3 d = glm::vec3(opaque[i].model[3]) - eye;
                // The squared distance gives the same order as the distance and saves the root.
                drawOrder.push_back({glm::dot(d, d), i});
            }
        std::sort(drawOrder.begin(), drawOrder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        glEnable(GL_DEPTH_TEST);
        // The sky lies exactly at the far plane, the value the depth buffer is cleared to, so a
        // strict less-than would reject it everywhere.
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        // The programs still hold the matrices, fog and eye of the camera drawn before.
        for (MeshProgram& p : meshPrograms) p.set = false;
        MeshPassState pass;
        for (const auto& [dist, i] : drawOrder) DrawMesh(opaque[i], viewProj, fogColor, eye, pass, stats);

        // The sky, only where no mesh is (at the far plane, depth-tested).
        if (cam.clearFlags == Camera::ClearFlags::Skybox) {
            // The sky must not write depth.
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            glUseProgram(skyProgram);
            // Takes screen positions back to world space, from which the shader can find the
            // direction seen at a pixel.
            const glm::mat4 inv = glm::inverse(viewProj);
            glUniformMatrix4fv(su.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
            glUniform3fv(su.zenith, 1, glm::value_ptr(settings.Zenith(cam.backgroundColor)));
            glUniform3fv(su.horizon, 1, glm::value_ptr(horizon));
            glBindVertexArray(emptyVao);
            // A single triangle with no vertex buffer; the shader makes the corners from the
            // vertex number.
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glDepthMask(GL_TRUE);
        }

        // Lines, then particles and see-through meshes, blended.
        glEnable(GL_BLEND);
        // Alpha is combined separately so that it adds up as coverage: 0.5 over 0.5 gives 0.5 +
        // 0.5 * 0.5 = 0.75, where the colour's factors would give 0.5.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        // Lines are drawn with depth writes still on, unlike the particles and see-through meshes
        // after them.
        BuildLines(mask, eye);
        if (!flat.empty()) {
            UseFlat(FlatKind::Plain, &viewProj, glm::vec2(0));
            UploadFlat();
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(flat.size()));
        }
        // The rows of the view matrix's rotation are the camera's axes in world space. glm indexes
        // the column first, so row 0 is read across three columns.
        const glm::vec3 camRight(view[0][0], view[1][0], view[2][0]);
        const glm::vec3 camUp(view[0][1], view[1][1], view[2][1]);
        BuildParticles(mask, camRight, camUp, stats);
        if (!flat.empty()) {
            // Particles are tested against the depth but do not write it, so overlapping quads do
            // not cut holes in each other or in the see-through meshes drawn later.
            glDepthMask(GL_FALSE);
            UseFlat(FlatKind::Particle, &viewProj, glm::vec2(0));
            UploadFlat();
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(flat.size()));
            glDepthMask(GL_TRUE);
        }

        blendOrder.clear();
        for (size_t i = 0; i < blended.size(); ++i)
            if (blended[i].layerBit & mask)
                blendOrder.push_back({glm::distance(eye, glm::vec3(blended[i].model[3])), i});
        if (!blendOrder.empty()) {
            // Farthest first, because blending puts each mesh over what is already in the picture.
            std::sort(blendOrder.begin(), blendOrder.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            MeshPassState pass;  // the flat program is current
            glDepthMask(GL_FALSE);
            // The programs used in the opaque pass keep `set`, so the camera's uniforms are not
            // sent twice.
            for (const auto& [dist, i] : blendOrder) DrawMesh(blended[i], viewProj, fogColor, eye, pass, stats);
            // Depth writes go back on, as the next camera's draws depend on them.
            glDepthMask(GL_TRUE);
        }
        glDisable(GL_BLEND);
        ++stats.cameras;
    }

    // Makes the flat program for a kind of draw current, with its uniforms
    // (`viewProj` for world-space draws; `screen` 0 for them, the target's
    // size for the UI).
    void UseFlat(FlatKind kind, const glm::mat4* viewProj, glm::vec2 screen) {
#if defined(RF_GL_VARIANTS)
        const FlatProgram& fu = flatPrograms[static_cast<size_t>(kind)];
#else
        const FlatProgram& fu = flatPrograms[0];
#endif
        glUseProgram(fu.id);
        // Null for the UI, whose positions are in pixels and are mapped by the screen size
        // instead.
        if (viewProj) glUniformMatrix4fv(fu.viewProj, 1, GL_FALSE, glm::value_ptr(*viewProj));
        glUniform2f(fu.screen, screen.x, screen.y);
#if !defined(RF_GL_VARIANTS)
        // The one flat program is shared by the UI, lines and particles, so this must be set on
        // each switch or the last kind's value would remain.
        glUniform1i(fu.round, kind == FlatKind::Particle ? 1 : 0);
#if defined(RF_GL_NO_SWIZZLE)
        glUniform1i(fu.coverage, kind == FlatKind::Coverage ? 1 : 0);
#endif
#endif
    }

    // A target's clear, put off until the first camera that draws into it
    // (or the UI, when no camera does): see DrawCamera.
    void ClearTarget() {
        pendingClear = false;
        glDepthMask(GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(pendingClearColor.r, pendingClearColor.g, pendingClearColor.b, pendingClearColor.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Draws the UI's command list over the finished picture, in the list's order and without
    // depth. The vertices are uploaded in one go, and each command draws its own range of them.
    void DrawUi(int width, int height, GlRenderStats& stats) {
        const auto& commands = UiDrawList::Current().commands();
        if (commands.empty()) return;
        uiVertices.clear();
        for (const UiDrawCommand& c : commands) uiVertices.insert(uiVertices.end(), c.vertices.begin(), c.vertices.end());
        if (uiVertices.empty()) return;

        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const glm::vec2 screenSize(static_cast<float>(width), static_cast<float>(height));
        // The kind of draw the program is set for. Without the swizzle or
        // variants, images and coverage are drawn alike: one setting.
        int current = -1;
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        if (uiVertices.size() > uiCapacity) {
            uiCapacity = std::max(uiVertices.size(), uiCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiCapacity * sizeof(UiVertex)), nullptr,
                         GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(UiVertex)),
                        uiVertices.data());
        // Where the current command's vertices start in the joined buffer. It must advance past
        // skipped commands too, or the ones after them would draw the wrong vertices.
        GLint first = 0;
        for (const UiDrawCommand& c : commands) {
            const auto count = static_cast<GLsizei>(c.vertices.size());
            if (count == 0) continue;
            // Wholly see-through (a control faded out, or not faded in yet):
            // blended it leaves every pixel as it was, so it is not drawn.
            if (std::all_of(c.vertices.begin(), c.vertices.end(), [](const UiVertex& v) { return v.color.a <= 0; })) {
                first += count;
                continue;
            }
            // This may upload the texture on the way, and so change the binding; the result is
            // therefore bound afterwards in any case.
            const GLuint tex = UiTextureFor(c.texture);
            glBindTexture(GL_TEXTURE_2D, tex);
            FlatKind kind = FlatKind::Image;
#if defined(RF_GL_NO_SWIZZLE) || defined(RF_GL_VARIANTS)
            if (c.texture && c.texture->format == UiTextureFormat::Coverage) kind = FlatKind::Coverage;
#endif
#if defined(RF_GL_VARIANTS)
            if (tex == whiteTexture) kind = FlatKind::Plain;
#endif
            if (static_cast<int>(kind) != current) {
                UseFlat(kind, nullptr, screenSize);
                current = static_cast<int>(kind);
            }
            // A width or height of zero is still a clip and hides the command; only a negative one
            // turns clipping off.
            if (c.clipRect.z >= 0 && c.clipRect.w >= 0) {
                glEnable(GL_SCISSOR_TEST);
                // The GL takes whole pixels here: x 10.6 and width 5.2 become 10 and 6.
                glScissor(static_cast<GLint>(std::floor(c.clipRect.x)), static_cast<GLint>(std::floor(c.clipRect.y)),
                          static_cast<GLsizei>(std::ceil(c.clipRect.z)), static_cast<GLsizei>(std::ceil(c.clipRect.w)));
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            // Drops an unfinished last triangle: 8 vertices draw 6. The start still moves on by 8,
            // to where the next command begins.
            glDrawArrays(GL_TRIANGLES, first, count - count % 3);
            first += count;
            ++stats.uiCommands;
        }
        // A scissor left on would also cut the blit that resolves the picture.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }

    // Returns the GL texture for `t`, uploading it only when its version, size or format differs
    // from the copy held. Null textures, and ones with too few texels, give the white one.
    GLuint UiTextureFor(const UiTexture* t) {
        if (!t) return whiteTexture;
        // Negative sizes count as zero, so the product cannot wrap round to a huge size.
        const size_t bytes = static_cast<size_t>(std::max(t->width, 0)) * static_cast<size_t>(std::max(t->height, 0)) *
                             UiTexture::BytesPerTexel(t->format);
        // Makes an empty entry the first time an id is seen; its tex of 0 marks that nothing has
        // been uploaded.
        UiGpuTexture& g = uiTextures[t->id];
        // Stamped before the early returns, so a texture that is drawn but unchanged does not grow
        // old.
        g.lastUsed = frame;
        const bool sameShape = g.tex && g.width == t->width && g.height == t->height && g.format == t->format;
        // Must come before texels(): a painted texture may have released its texels after the last
        // upload, and asking for them would paint them again each frame.
        if (sameShape && g.version == t->version) return g.tex;
        const std::vector<uint8_t>& texels = t->texels();
        // The GL reads the full width times height from the pointer, so a shorter buffer must not
        // reach the upload.
        if (bytes == 0 || texels.size() < bytes) {
            if (!g.tex || g.version != t->version)
                Log::Warning("UI texture " + std::to_string(t->id) + " has " + std::to_string(texels.size()) +
                             " bytes for " + std::to_string(t->width) + "x" + std::to_string(t->height) +
                             "; drawn white");
            g.version = t->version;
            return whiteTexture;
        }
        // A coverage texture is one red channel read as (1, 1, 1, red): the
        // shader samples it like any RGBA image.
        const bool coverage = t->format == UiTextureFormat::Coverage;
        const GLenum layout = coverage ? GL_RED : GL_RGBA;
        if (!g.tex) glGenTextures(1, &g.tex);
        glBindTexture(GL_TEXTURE_2D, g.tex);
        // Rows are packed without gaps. With the default alignment of 4, a coverage texture 5
        // texels wide would be read as 8 bytes a row and come out slanted.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (sameShape) {
            // The same size and format: the texels are replaced in the storage there is.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, layout, GL_UNSIGNED_BYTE, texels.data());
        } else {
            SetUiSampling();
#if !defined(RF_GL_NO_SWIZZLE)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, coverage ? GL_ONE : GL_RED);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, coverage ? GL_ONE : GL_GREEN);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, coverage ? GL_ONE : GL_BLUE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, coverage ? GL_RED : GL_ALPHA);
#endif
            glTexImage2D(GL_TEXTURE_2D, 0, coverage ? GL_R8 : GL_RGBA8, t->width, t->height, 0, layout,
                         GL_UNSIGNED_BYTE, texels.data());
        }
        // Recorded after the upload, together with the size and format, as the state the next call
        // compares with.
        g.version = t->version;
        g.width = t->width;
        g.height = t->height;
        g.format = t->format;
        // The GL holds the texels now; a painted texture need not hold them twice.
        t->ReleaseTexels();
        return g.tex;
    }

    // Blocks until the GL has finished the previous frame or the time runs out. The result is not
    // looked at: after a timeout the new frame simply goes ahead.
    void WaitForLastFrame() {
        if (!lastFrameDone) return;
#if defined(__EMSCRIPTEN__)
        // WebGL allows no wait at all (the browser paces frames itself).
        constexpr GLuint64 kMaxWait = 0;
#else
        constexpr GLuint64 kMaxWait = 2000000000ULL;  // nanoseconds; a stuck driver does not hang the game
#endif
        // The flush flag makes sure the fence has been sent to the GL; waiting for one still
        // sitting in the queue could last until the timeout.
        glClientWaitSync(lastFrameDone, GL_SYNC_FLUSH_COMMANDS_BIT, kMaxWait);
        glDeleteSync(lastFrameDone);
        // Null again, so a second call, such as Release after Render, returns at once.
        lastFrameDone = nullptr;
    }

    // Frees the GL objects; the context must be current. Init also calls it when set-up fails
    // halfway, which is why programs and buffers are tested for zero before they are deleted.
    void Release() {
        WaitForLastFrame();
        for (auto& [key, m] : meshes) {
            glDeleteBuffers(1, &m.vbo);
            glDeleteVertexArrays(1, &m.vao);
        }
        meshes.clear();
        for (auto& [id, t] : uiTextures) glDeleteTextures(1, &t.tex);
        uiTextures.clear();
        for (auto& [rt, t] : textureTargets) t.Release();
        textureTargets.clear();
        screen.Release();
        for (MeshProgram& p : meshPrograms)
            if (p.id) glDeleteProgram(p.id);
        if (skyProgram) glDeleteProgram(skyProgram);
        for (FlatProgram& p : flatPrograms)
            if (p.id) glDeleteProgram(p.id);
        const GLuint vaos[] = {emptyVao, flatVao, uiVao};
        for (GLuint v : vaos)
            if (v) glDeleteVertexArrays(1, &v);
        const GLuint buffers[] = {flatVbo, uiVbo};
        for (GLuint b : buffers)
            if (b) glDeleteBuffers(1, &b);
        if (whiteTexture) glDeleteTextures(1, &whiteTexture);
        // Keeps the destructor from freeing the same names again.
        ready = false;
    }
};

// Makes no GL call, so a renderer can be constructed before there is a context; Init does the GL
// work.
GlRenderer::GlRenderer(GlRendererOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = options; }

// Needs the context that Init used to be current. A renderer that was not set up, or whose Init
// failed, has nothing to free.
GlRenderer::~GlRenderer() {
    if (impl_->ready) impl_->Release();
}

// Builds the programs, the two dynamic vertex layouts and the white texture in the current
// context. On failure what was made is freed, `error` holds the reason if given, and Init can be
// called again.
bool GlRenderer::Init(std::string* error) {
    Impl& m = *impl_;
    if (m.ready) return true;
    // glGetString returns null when no context is current.
    if (!glGetString(GL_VERSION)) {
        if (error) *error = "no current OpenGL context";
        return false;
    }
    bool linked = true;
    // Stops at the first program that does not build, so `error` keeps that program's message. The
    // ones not reached keep id 0.
    for (size_t i = 0; i < m.meshPrograms.size() && linked; ++i) {
        m.meshPrograms[i].id =
            Link(shaders::kMeshVertex, shaders::kMeshFragment, error, shaders::kMeshVariantDefines[i]);
        linked = m.meshPrograms[i].id != 0;
    }
    if (linked) m.skyProgram = Link(shaders::kSkyVertex, shaders::kSkyFragment, error);
    linked = linked && m.skyProgram;
    for (size_t i = 0; i < m.flatPrograms.size() && linked; ++i) {
        m.flatPrograms[i].id =
            Link(shaders::kFlatVertex, shaders::kFlatFragment, error, shaders::kFlatVariantDefines[i]);
        linked = m.flatPrograms[i].id != 0;
    }
    // Every program is built: the compiler's own tables (its library of
    // built-in functions) go now rather than with the context.
    glReleaseShaderCompiler();
    if (!linked) {
        m.ready = true;
        // Frees the programs that did build and sets `ready` back to false.
        m.Release();
        return false;
    }
    auto u = [](GLuint p, const char* name) { return glGetUniformLocation(p, name); };
    for (Impl::MeshProgram& mp : m.meshPrograms) {
        const GLuint p = mp.id;
        // Assigned in the order the members are declared, with the program first. The members left
        // out, the flags and last values, return to their defaults.
        mp = {p,
              u(p, "uModel"),
              u(p, "uViewProj"),
              u(p, "uNormalMatrix"),
              u(p, "uPatternScale"),
              u(p, "uColor"),
              u(p, "uUnlit"),
              u(p, "uPattern"),
              u(p, "uLightDir"),
              u(p, "uLightColor"),
              u(p, "uSkyAmbient"),
              u(p, "uGroundAmbient"),
              u(p, "uFogColor"),
              u(p, "uFogParams"),
              u(p, "uCameraPos")};
    }
    m.su = {u(m.skyProgram, "uInvViewProj"), u(m.skyProgram, "uZenith"), u(m.skyProgram, "uHorizon")};
    for (Impl::FlatProgram& fp : m.flatPrograms) {
        const GLuint p = fp.id;
        fp.viewProj = u(p, "uViewProj");
        fp.screen = u(p, "uScreen");
        fp.round = u(p, "uRound");
        fp.texture = u(p, "uTexture");
#if defined(RF_GL_NO_SWIZZLE)
        fp.coverage = u(p, "uCoverage");
#endif
        // A sampler's texture unit is stored in the program, so it is set once here. Unit 0 is
        // where DrawCamera and DrawUi bind their textures.
        glUseProgram(p);
        glUniform1i(fp.texture, 0);
    }
    glUseProgram(0);

    glGenVertexArrays(1, &m.emptyVao);

    glGenVertexArrays(1, &m.flatVao);
    glBindVertexArray(m.flatVao);
    glGenBuffers(1, &m.flatVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.flatVbo);
    glEnableVertexAttribArray(0);
    // The vertex array remembers the buffer bound at this call, so flatVbo has to be bound before
    // it. The attribute numbers 0, 1 and 2 are position, colour and uv for both layouts.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<const void*>(offsetof(FlatVertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<const void*>(offsetof(FlatVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<const void*>(offsetof(FlatVertex, uv)));

    glGenVertexArrays(1, &m.uiVao);
    glBindVertexArray(m.uiVao);
    glGenBuffers(1, &m.uiVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    // The flat program's inputs: a position (z 0 here), a colour, a uv.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<const void*>(offsetof(UiVertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<const void*>(offsetof(UiVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<const void*>(offsetof(UiVertex, uv)));
    glBindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m.whiteTexture);
    SetUiSampling(GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

    // Catches an error from any of the set-up calls above, as the GL keeps it until it is asked.
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        if (error) *error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
        m.ready = true;
        m.Release();
        return false;
    }
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Multisampling is costly when the processor does the drawing, so a software renderer gets
    // none unless the options insist. One sample or fewer also means none.
    m.samples = m.options.msaaSamples > 1 && (m.options.msaaOnSoftwareGl || !IsSoftwareRenderer(name))
                    ? m.options.msaaSamples
                    : 0;
    m.ready = true;
    return true;
}

// The count in use, not the one asked for: 0 before Init, and 0 again if Render finds that the
// window's multisampled buffer cannot be made.
int GlRenderer::msaaSamples() const { return impl_->samples; }

// Aims the following frames at the window's own framebuffer. A change of size or mode drops the
// old buffers, which needs the context current; Render makes new ones when it needs them.
void GlRenderer::SetWindowTarget(int width, int height) {
    if (impl_->offscreen || width != screenWidth_ || height != screenHeight_) impl_->screen.Release();
    impl_->offscreen = false;
    screenWidth_ = std::max(width, 1);
    screenHeight_ = std::max(height, 1);
}

// Like SetWindowTarget, but the frames stay in a buffer of the renderer's own, which ReadScreen
// can read.
void GlRenderer::SetOffscreenTarget(int width, int height) {
    if (!impl_->offscreen || width != screenWidth_ || height != screenHeight_) impl_->screen.Release();
    impl_->offscreen = true;
    screenWidth_ = std::max(width, 1);
    screenHeight_ = std::max(height, 1);
}

// Draws one frame: gathers the scenes, draws the cameras with render textures, then those of the
// screen, then the UI. It does not swap the window's buffers.
void GlRenderer::Render() {
    Impl& m = *impl_;
    if (!m.ready) return;
    // Comes before any drawing, so that at most one finished frame is waiting in the GL.
    m.WaitForLastFrame();
    ++m.frame;
    stats_ = {};
    m.cameras.clear();
    m.opaque.clear();
    m.blended.clear();
    m.particleItems.clear();
    m.lineItems.clear();
    // Without an engine the lists stay empty, and the frame is the plain background with the UI
    // over it.
    if (Engine::Exists()) {
        uint32_t index = 0;
        SceneManager& scenes = Engine::Current().scenes();
        // The persistent scene is first, so with equal depth its cameras draw before those of the
        // active scene.
        m.Gather(scenes.persistentScene(), index);
        m.Gather(scenes.activeScene(), index);
    }
    // By depth, stable: a stable insertion sort, as there are a few cameras and
    // it needs no buffer (a frame allocates nothing).
    for (size_t i = 1; i < m.cameras.size(); ++i)
        for (size_t j = i; j > 0 && m.cameras[j]->depth < m.cameras[j - 1]->depth; --j)
            std::swap(m.cameras[j], m.cameras[j - 1]);

    // Cameras into their render textures.
    for (Camera* cam : m.cameras) {
        RenderTexture* rt = cam->targetTexture;
        // Cameras without a texture wait for the screen pass below; a texture with no area has
        // nothing to draw into.
        if (!rt || rt->width <= 0 || rt->height <= 0) continue;
        Target& t = m.textureTargets[rt];
        // A new entry has size 0, so the first use makes the buffers as well as any later change
        // of size.
        if (t.width != rt->width || t.height != rt->height) t.Make(rt->width, rt->height, m.samples);
        glBindFramebuffer(GL_FRAMEBUFFER, t.DrawFbo());
        // The texture starts as transparent black unless the camera's own clear or sky covers it.
        m.pendingClear = true;
        m.pendingClearColor = glm::vec4(0);
        m.DrawCamera(*cam, t.width, t.height, stats_);
        // Must come before the read: glReadPixels cannot read from a multisampled framebuffer.
        t.Resolve();
        rt->pixels.resize(static_cast<size_t>(rt->width) * static_cast<size_t>(rt->height));
        glBindFramebuffer(GL_FRAMEBUFFER, t.readFbo);
        // Four-byte pixels make every row a multiple of 4, so this alignment adds no padding.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // Waits for the GL to finish the picture, then copies it with the bottom row first.
        glReadPixels(0, 0, rt->width, rt->height, GL_RGBA, GL_UNSIGNED_BYTE, rt->pixels.data());
    }

    // The screen: the offscreen buffer, or the window's own framebuffer (drawn
    // through a multisampled buffer when multisampling is on).
    GLuint screenFbo = 0;
    if (m.offscreen) {
        // Also true right after SetOffscreenTarget released the buffers, as readFbo is then 0.
        if (m.screen.width != screenWidth_ || m.screen.height != screenHeight_ || !m.screen.readFbo)
            m.screen.Make(screenWidth_, screenHeight_, m.samples);
        screenFbo = m.screen.DrawFbo();
    } else if (m.samples > 1) {
        if (m.screen.width != screenWidth_ || m.screen.height != screenHeight_ || !m.screen.drawFbo)
            if (!m.screen.Make(screenWidth_, screenHeight_, m.samples, false)) m.samples = 0;
        // If Make failed, drawFbo is 0, which is the window's own framebuffer, so the frame is
        // still drawn, only without smoothing. Setting samples to 0 keeps later frames from trying
        // again.
        screenFbo = m.screen.drawFbo;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo);
    glViewport(0, 0, screenWidth_, screenHeight_);
    m.pendingClear = true;
    m.pendingClearColor = kNoCameraColor;
    for (Camera* cam : m.cameras)
        if (!cam->targetTexture) m.DrawCamera(*cam, screenWidth_, screenHeight_, stats_);
    // No camera drew to the screen, so the clear is still owed. It must be done before the UI,
    // which blends over what is there.
    if (m.pendingClear) m.ClearTarget();
    m.DrawUi(screenWidth_, screenHeight_, stats_);
    // The offscreen picture goes into the plain buffer for ReadScreen; the window's goes straight
    // into framebuffer 0.
    if (m.offscreen) m.screen.Resolve();
    else if (screenFbo) m.screen.Resolve(0, false);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Hand the frame to the GL now; the next frame waits for this one to be
    // drawn before it starts, so frames never pile up (offscreen nothing
    // else paces them, and software GL would queue frame after frame).
    m.lastFrameDone = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Without a flush the commands could sit in the queue after Render returns.
    glFlush();
    // Eviction comes after the last draw, since the frame's DrawItems point into the mesh table.
    // The limit of 1 still keeps the meshes this frame used.
    if (m.meshes.size() > kMeshesBeforeEarlyEviction) m.EvictUnused(1);  // a mesh edited every frame
    else if (m.frame % 120 == 0) m.EvictUnused(kCustomMeshKeepFrames);
}

// Copies the last picture as RGBA bytes, bottom row first, resizing `rgba` to fit. For a window it
// reads framebuffer 0, so call it after Render and before the buffers are swapped.
bool GlRenderer::ReadScreen(std::vector<uint8_t>* rgba) {
    Impl& m = *impl_;
    if (!m.ready || !rgba) return false;
    // In offscreen mode the buffer exists only after a Render at the current size.
    if (m.offscreen && !m.screen.readFbo) return false;
    rgba->resize(static_cast<size_t>(screenWidth_) * static_cast<size_t>(screenHeight_) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, m.offscreen ? m.screen.readFbo : 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, screenWidth_, screenHeight_, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // An error left over from earlier GL calls also makes this false, since the GL holds it until
    // asked.
    return glGetError() == GL_NO_ERROR;
}

}  // namespace rf
