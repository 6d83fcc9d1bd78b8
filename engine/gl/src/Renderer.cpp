// The renderer, one frame in passes: the shadow map, the world of each camera (opaque
// meshes, the background canvases and picture, blended meshes, trails and particles),
// the screen effects, then the interface.
//
// Sections:
//   programs     built the first time a frame needs them, with their uniforms
//   pass timing  each pass's time on one frame in 30
//   frame        Draw: the order of the passes
//   world        a camera's meshes, background, trails and particles
//   effects      the glow and its tiles from last frame's glow
//   shadow map, interface
#include "engine/gl/Renderer.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>
#include <vector>

#include "GlResources.h"
#include "Shaders.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderWorld.h"

namespace engine::gl {

// ---- programs -----------------------------------------------------------------------

namespace {

// A program compiled the first time a frame needs it: a screen without meshes, or a
// player who keeps the effects off, never pays for those shaders, and start-up pays only
// for the interface's. A program that fails is logged once and its draws are skipped.
struct LazyProgram {
    Program program;
    int state = 0;       // 0 not built, 1 built, -1 failed
    uint64_t bound = 0;  // the camera pass whose uniforms it holds
    template <class Build>
    const Program* Get(Build&& build) {
        if (state == 0) state = build(program) ? 1 : -1;
        return state > 0 ? &program : nullptr;
    }
};

}  // namespace

struct Renderer::Impl {
    LazyProgram meshes[32], sprites[4], points[4], background[2], shadowDepth, glow, composite;
    Program ui, uiPlain;
    GLuint instanceBuffer = 0;
    GLuint spriteVao = 0, spriteVbo = 0;
    GLuint pointVao = 0, pointVbo = 0;
    size_t pointCapacity = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    GLuint emptyVao = 0;
    size_t spriteCapacity = 0, uiVertexCapacity = 0, uiIndexCapacity = 0, instanceCapacity = 0;
    RenderTarget bloomA, bloomB;
    DepthTarget shadowMap;
    // Last frame's glow, read back at the start of this frame (when nothing is queued
    // that could make the read wait), and the screen tiles that had any.
    std::vector<uint8_t> glowPixels;
    std::vector<TrailVertex> glowTiles;
    std::vector<uint8_t> tileLit;
    bool glowDrawn = false;  // the glow target holds last frame's glow at its size
    std::vector<Camera*> cameras;
    bool ready = false;
    uint64_t generation = 0;
    uint64_t cameraPass = 0;  // counts camera passes: per-frame uniforms are set once in each

    // Uniform locations, looked up once when a program is built.
    struct MeshUniforms {
        GLint viewProj, tex, lightDir, lightColor, ambient, eye, fog, fogColor, fogRange, vig, vigColor, shadowMatrix,
            shadowMap;
    } meshU[32]{};
    GLint backgroundVig[2]{-1, -1}, backgroundVigColor[2]{-1, -1}, backgroundTex[2]{-1, -1};
    GLint glowTex = -1, glowTexel = -1, glowThreshold = -1, compositeBloom = -1, compositeIntensity = -1;
    GLint uiScreen[2]{-1, -1}, uiDepth[2]{-1, -1}, uiTex = -1;

    // The vignette as every world shader reads it: uVig maps a pixel to its distance from
    // the middle (d = xy * uVig.xy + uVig.zw, 1 at a wide screen's corners), and uVigColor is the colour it darkens to with the strength in w. All that
    // does not change across the screen is worked out here once, not for every pixel.
    struct Vignette {
        float scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0, strength = 0;
        Color color = Color::Black();
        void Set(int width, int height, float strengthNow, Color colorNow) {
            // A wide screen measures each way by its own side (an ellipse); a tall one
            // measures across by its height too, so its vignette stays round.
            const float aspect = float(width) / float(height);
            const float kx = aspect / std::max(aspect, 1.0f);
            constexpr float kCorner = 1.41421356f;  // the corner of the unit half-square reads 1
            scaleX = kx * kCorner / float(width);
            scaleY = kCorner / float(height);
            offsetX = -0.5f * kx * kCorner;
            offsetY = -0.5f * kCorner;
            strength = strengthNow;
            color = colorNow;
        }
    } vignette;
    void SetVignette(GLint vig, GLint vigColor, BlendMode blend) const {
        glUniform4f(vig, vignette.scaleX, vignette.scaleY, vignette.offsetX, vignette.offsetY);
        SetVignetteBlend(vigColor, blend);
    }
    // Additive drawing darkens by adding less: its colour goes to black.
    void SetVignetteBlend(GLint vigColor, BlendMode blend) const {
        const Color c = blend == BlendMode::Additive ? Color::Black() : vignette.color;
        glUniform4f(vigColor, c.r, c.g, c.b, vignette.strength);
    }
    // Index of the mesh program: lit adds 1, textured 2, flat-shaded 4, the vignette 8,
    // the shadow map 16.
    static int Variant(bool lit, bool textured, bool flat, bool vig, bool shadow) {
        return (lit ? 1 : 0) + (textured ? 2 : 0) + (flat ? 4 : 0) + (vig ? 8 : 0) + (shadow ? 16 : 0);
    }
    static std::string VariantDefines(int v) {
        return std::string(v & 1 ? "#define LIT\n" : "") + (v & 2 ? "#define TEXTURED\n" : "") +
               (v & 4 ? "#define FLAT\n" : "") + (v & 8 ? "#define VIGNETTE\n" : "") +
               (v & 16 ? "#define SHADOW\n" : "");
    }
    // Shared bodies with #defines in front, so each variant does only its own work.
    static bool BuildVariant(Program& p, const char* name, const std::string& defines, const char* vs, const char* fs) {
        const std::string head = std::string(shaders::kVersion) + defines;
        return p.Build(name, (head + vs).c_str(), (head + shaders::kVignetteFragment + fs).c_str());
    }
    const Program* Mesh(int v) {
        return meshes[v].Get([&](Program& p) {
            if (!BuildVariant(p, "mesh", VariantDefines(v), shaders::kMeshVertexBody, shaders::kMeshFragmentBody))
                return false;
            meshU[v] = {p.Uniform("uViewProj"), p.Uniform("uTex"), p.Uniform("uLightDir"), p.Uniform("uLightColor"),
                        p.Uniform("uAmbient"),  p.Uniform("uEye"), p.Uniform("uFog"),      p.Uniform("uFogColor"),
                        p.Uniform("uFogRange"), p.Uniform("uVig"), p.Uniform("uVigColor"), p.Uniform("uShadowMatrix"),
                        p.Uniform("uShadowMap")};
            return true;
        });
    }
    // Effect programs, sprites (trails, the sky's bands) and points (particles), each
    // without a picture (plain colour; for points a soft dot) or textured, each with the
    // vignette (kVignette added) or without.
    enum EffectVariant { kPlain = 0, kTextured = 1, kVignette = 2 };
    struct EffectUniforms {
        GLint viewProj, tex, pointScale, vig, vigColor;  // -1 where a program has none
    } spriteU[4]{}, pointU[4]{};
    static std::string EffectDefines(int v) {
        return std::string(v & kTextured ? "#define TEXTURED\n" : "") + (v & kVignette ? "#define VIGNETTE\n" : "");
    }
    const Program* Effect(bool point, int v) {
        LazyProgram& lazy = point ? points[v] : sprites[v];
        EffectUniforms& u = point ? pointU[v] : spriteU[v];
        return lazy.Get([&](Program& p) {
            const bool ok = point ? BuildVariant(p, "particle", EffectDefines(v), shaders::kPointVertexBody,
                                                 shaders::kPointFragmentBody)
                                  : BuildVariant(p, "sprite", EffectDefines(v), shaders::kSpriteVertexBody,
                                                 shaders::kSpriteFragmentBody);
            if (ok)
                u = {p.Uniform("uViewProj"), p.Uniform("uTex"), p.Uniform("uPointScale"), p.Uniform("uVig"),
                     p.Uniform("uVigColor")};
            return ok;
        });
    }
    bool UseEffect(bool point, int v, const Mat4& viewProj, float pointScale) {
        const Program* p = Effect(point, v);
        if (!p) return false;
        const EffectUniforms& u = point ? pointU[v] : spriteU[v];
        p->Use();
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, viewProj.m);
        if (u.tex >= 0) glUniform1i(u.tex, 0);
        if (u.pointScale >= 0) glUniform1f(u.pointScale, pointScale);
        SetVignette(u.vig, u.vigColor, BlendMode::Opaque);
        return true;
    }
    const Program* Background(int v) {
        return background[v].Get([&](Program& p) {
            const std::string fs = std::string(shaders::kVersion) + (v ? "#define VIGNETTE\n" : "") +
                                   shaders::kVignetteFragment + shaders::kBackgroundFragmentBody;
            if (!p.Build("background", shaders::kFullscreenVertex, fs.c_str())) return false;
            backgroundVig[v] = p.Uniform("uVig");
            backgroundVigColor[v] = p.Uniform("uVigColor");
            backgroundTex[v] = p.Uniform("uTex");
            return true;
        });
    }
    const Program* Glow() {
        return glow.Get([&](Program& p) {
            if (!p.Build("glow", shaders::kFullscreenVertex, shaders::kGlowFragment)) return false;
            glowTex = p.Uniform("uTex");
            glowTexel = p.Uniform("uTexel");
            glowThreshold = p.Uniform("uThreshold");
            return true;
        });
    }
    const Program* Composite() {
        return composite.Get([&](Program& p) {
            if (!p.Build("composite", shaders::kTileVertex, shaders::kCompositeFragment)) return false;
            compositeBloom = p.Uniform("uBloom");
            compositeIntensity = p.Uniform("uBloomIntensity");
            return true;
        });
    }
    const Program* ShadowDepth() {
        return shadowDepth.Get([](Program& p) {
            return p.Build("shadow map", shaders::kShadowDepthVertex, shaders::kShadowDepthFragment);
        });
    }

    ~Impl() {
        // Needed because buffers and vertex arrays have no wrappers of their own here. Before Init
        // the generation is 0 and nothing is deleted; names still 0 are ignored by GL.
        if (ContextAlive() && generation == ContextGeneration()) {
            GLuint buffers[] = {instanceBuffer, spriteVbo, pointVbo, uiVbo, uiIbo};
            glDeleteBuffers(5, buffers);
            GLuint arrays[] = {spriteVao, pointVao, uiVao, emptyVao};
            glDeleteVertexArrays(4, arrays);
        }
    }

    // Grows a stream buffer only when needed, then fills it.
    static void Upload(GLenum target, GLuint buffer, size_t& capacity, size_t bytes, const void* data) {
        glBindBuffer(target, buffer);
        if (bytes > capacity) {
            capacity = std::max(bytes, capacity * 2);
            glBufferData(target, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
        } else {
            glBufferData(target, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);  // orphan: no wait on the GPU
        }
        glBufferSubData(target, 0, GLsizeiptr(bytes), data);
    }

    // ---- pass timing ----------------------------------------------------------------
    // One frame in kTimedEvery is timed: each pass is finished (glFinish) before the next
    // begins, and the wall time between the finishes is the pass's. A timer query would
    // not do: a software renderer rasterises a target's work when something waits for
    // it, so the time lands in whichever later pass waits. Finishing costs a little
    // overlap between the passes, on one frame in 30 only.
    static constexpr int kPassCount = int(RenderPass::Count);
    static constexpr int kTimedEvery = 30;
    bool timing = false;
    bool timedFrame = false;
    long frameCount = 0;
    int openPass = -1;
    double passStart = 0;
    PassTimes timed;
    static double NowMs() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
    }
    void BeginFrameTiming() {
        timedFrame = timing && ++frameCount % kTimedEvery == 0;
        if (!timedFrame) return;
        timed = {};
        glFinish();  // what came before the frame is not its cost
        passStart = NowMs();
        openPass = -1;
    }
    void BeginPass(RenderPass pass) {
        if (!timedFrame) return;
        EndPass();
        openPass = int(pass);
    }
    void EndPass() {
        if (!timedFrame || openPass < 0) return;
        glFinish();
        const double now = NowMs();
        timed.ms[openPass] += now - passStart;
        passStart = now;
        openPass = -1;
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl type.
Renderer::~Renderer() = default;

const char* RenderPassName(RenderPass pass) {
    switch (pass) {
        case RenderPass::Shadow: return "frame set-up and shadow map";
        case RenderPass::World: return "world";
        case RenderPass::Effects: return "trails and particles";
        case RenderPass::ScreenEffects: return "screen effects";
        case RenderPass::Interface: return "interface";
        case RenderPass::Count: break;
    }
    return "?";
}

bool Renderer::Init() {
    Impl& r = *impl_;
    r.generation = ContextGeneration();
    // Only the interface's programs now: every screen draws with them, and they prove the
    // driver compiles our shaders. The rest are built when a frame first needs them.
    if (!r.ui.Build("interface", shaders::kUiVertex, shaders::kUiFragment) ||
        !r.uiPlain.Build("interface", shaders::kUiVertex, shaders::kUiPlainFragment))
        return false;
    for (int k = 0; k < 2; ++k) {
        const Program& p = k ? r.ui : r.uiPlain;
        r.uiScreen[k] = p.Uniform("uScreen");
        r.uiDepth[k] = p.Uniform("uDepth");
    }
    r.uiTex = r.ui.Uniform("uTex");

    glGenBuffers(1, &r.instanceBuffer);
    glGenVertexArrays(1, &r.emptyVao);

    glGenVertexArrays(1, &r.spriteVao);
    glGenBuffers(1, &r.spriteVbo);
    glBindVertexArray(r.spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.spriteVbo);
    VertexAttribute(0, 3, GL_FLOAT, false, sizeof(TrailVertex), offsetof(TrailVertex, position));
    VertexAttribute(1, 2, GL_FLOAT, false, sizeof(TrailVertex), offsetof(TrailVertex, uv));
    VertexAttribute(2, 4, GL_UNSIGNED_BYTE, true, sizeof(TrailVertex), offsetof(TrailVertex, color));

    glGenVertexArrays(1, &r.pointVao);
    glGenBuffers(1, &r.pointVbo);
    glBindVertexArray(r.pointVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.pointVbo);
    VertexAttribute(0, 3, GL_FLOAT, false, sizeof(PointSprite), offsetof(PointSprite, position));
    VertexAttribute(1, 1, GL_FLOAT, false, sizeof(PointSprite), offsetof(PointSprite, size));
    VertexAttribute(2, 4, GL_UNSIGNED_BYTE, true, sizeof(PointSprite), offsetof(PointSprite, color));
    glEnable(GL_PROGRAM_POINT_SIZE);

    glGenVertexArrays(1, &r.uiVao);
    glGenBuffers(1, &r.uiVbo);
    glGenBuffers(1, &r.uiIbo);
    glBindVertexArray(r.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.uiVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.uiIbo);
    VertexAttribute(0, 2, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, x));
    VertexAttribute(1, 2, GL_FLOAT, false, sizeof(UiVertex), offsetof(UiVertex, u));
    VertexAttribute(2, 4, GL_UNSIGNED_BYTE, true, sizeof(UiVertex), offsetof(UiVertex, color));
    glBindVertexArray(0);
    r.ready = true;
    return true;
}

void Renderer::SetPassTiming(bool on) { impl_->timing = on; }

int Renderer::programsBuilt() const {
    const Impl& r = *impl_;
    int n = 2;  // the interface's, built by Init
    auto count = [&](const LazyProgram* p, int k) {
        for (int i = 0; i < k; ++i) n += p[i].state > 0 ? 1 : 0;
    };
    count(r.meshes, 32);
    count(r.sprites, 4);
    count(r.points, 4);
    count(r.background, 2);
    for (const LazyProgram* p : {&r.shadowDepth, &r.glow, &r.composite}) count(p, 1);
    return n;
}

namespace {

// Alpha mixes colour by source alpha and accumulates alpha as coverage. Additive adds the source
// colour scaled by its alpha and leaves the target's alpha as it was.
void SetBlend(BlendMode mode) {
    switch (mode) {
        case BlendMode::Opaque: glDisable(GL_BLEND); break;
        case BlendMode::Alpha:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
    }
}

// The unit is made active first because TextureId may upload, and so bind, on the active unit.
// Null gives the white texture.
void BindTexture(int unit, const Texture* t) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t ? TextureId(*t) : WhiteTexture());
}

}  // namespace

// ---- frame --------------------------------------------------------------------------

void Renderer::Draw(Scene& scene, int width, int height) {
    stats_ = {};
    if (!impl_->ready || width <= 0 || height <= 0) return;
    Impl& r = *impl_;
    r.BeginFrameTiming();
    RenderWorld* world = scene.FindSystem<RenderWorld>();

    r.cameras.clear();
    if (world)
        for (Camera* c : world->cameras()) r.cameras.push_back(c);
    for (size_t i = 1; i < r.cameras.size(); ++i)  // by depth, stable, without a heap buffer
        for (size_t j = i; j > 0 && r.cameras[j]->depth < r.cameras[j - 1]->depth; --j)
            std::swap(r.cameras[j], r.cameras[j - 1]);

    // Last frame's glow, before anything of this frame is queued: the read then waits
    // for nothing (last frame was finished for its swap).
    const bool effects = postAllowed_ && !r.cameras.empty();
    if (effects) ReadLastGlow(width, height);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);

    if (r.cameras.empty()) {
        r.BeginPass(RenderPass::World);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        frame_.Reset();
    }
    bool first = true;
    for (Camera* cam : r.cameras) {
        DrawCamera(scene, *world, *cam, width, height, first, cam == r.cameras.front());
        first = false;
    }
    glBindVertexArray(0);

    // Screen effects from the first enabled volume.
    if (effects && frame_.post.enabled)
        DrawScreenEffects(width, height);
    else
        r.glowDrawn = false;

    r.BeginPass(RenderPass::Interface);
    if (r.cameras.empty()) {
        painter_.Paint(scene, width, height, uiBehind_, uiOver_);
        DrawUi(uiBehind_, width, height, false);
    }
    DrawUi(uiOver_, width, height, false);
    r.EndPass();
    if (r.timedFrame) {
        passTimes_ = r.timed;
        ++passFrames_;
    }
}

// ---- world --------------------------------------------------------------------------

void Renderer::DrawCamera(Scene& scene, RenderWorld& world, Camera& cam, int width, int height, bool first,
                          bool front) {
    Impl& r = *impl_;
    frame_.Build(world, cam, width, height);
    const FrameView& v = frame_.view;
    const bool effects = postAllowed_ && frame_.post.enabled;
    r.vignette.Set(width, height, effects ? frame_.post.vignetteIntensity : 0.0f, frame_.post.vignetteColor);
    ++r.cameraPass;
    // The shadow map first: its own target, so the picture's is not switched away from
    // once drawing it has begun.
    r.BeginPass(RenderPass::Shadow);
    const bool shadows = shadowsAllowed_ && frame_.shadow.any && DrawShadowMap();
    r.BeginPass(RenderPass::World);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // A background picture covers every pixel the meshes leave, so only the first
    // camera without one needs the colour cleared.
    GLbitfield clear = GL_DEPTH_BUFFER_BIT;
    if (first && !v.background) {
        glClearColor(v.clearColor.r, v.clearColor.g, v.clearColor.b, 1);
        clear |= GL_COLOR_BUFFER_BIT;
    }
    glClear(clear);
    stats_.objectsDrawn += frame_.objectsDrawn();
    stats_.objectsCulled += frame_.objectsCulled();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // the left-handed world turns outward faces clockwise on screen
    if (shadows) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, r.shadowMap.texture());
        glActiveTexture(GL_TEXTURE0);
    }
    const bool vig = r.vignette.strength > 0;
    DrawMeshBatches(false, vig, shadows);

    // Background canvases and the background picture (the sky gradient) fill what
    // the opaque meshes left: both sit on the far plane behind a depth test.
    if (front) {
        painter_.Paint(scene, width, height, uiBehind_, uiOver_);
        if (!uiBehind_.commands().empty()) {
            DrawUi(uiBehind_, width, height, true);
            glEnable(GL_DEPTH_TEST);
        }
    }
    if (v.background && uiBehind_.commands().empty()) DrawBackground(vig);
    DrawMeshBatches(true, vig, shadows);

    r.BeginPass(RenderPass::Effects);
    DrawTrailsAndParticles(vig);
    glDepthMask(GL_TRUE);
}

void Renderer::DrawMeshBatches(bool blended, bool vig, bool shadows) {
    Impl& r = *impl_;
    const FrameView& v = frame_.view;
    const FrameLighting& l = frame_.lighting;
    // The frame's values go into a program the first time this camera binds it.
    auto bind = [&](int variant) -> const Impl::MeshUniforms* {
        const Program* p = r.Mesh(variant);
        if (!p) return nullptr;
        p->Use();
        const Impl::MeshUniforms& u = r.meshU[variant];
        if (r.meshes[variant].bound == r.cameraPass) return &u;
        r.meshes[variant].bound = r.cameraPass;
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, v.viewProjection.m);
        glUniform1i(u.tex, 0);
        Vec3 dir = l.direction.Normalized();
        glUniform3f(u.lightDir, dir.x, dir.y, dir.z);
        glUniform3f(u.lightColor, l.color.r, l.color.g, l.color.b);
        glUniform3f(u.ambient, l.ambient.r, l.ambient.g, l.ambient.b);
        glUniform3f(u.eye, v.eye.x, v.eye.y, v.eye.z);
        glUniform3f(u.fogColor, l.fogColor.r, l.fogColor.g, l.fogColor.b);
        glUniform2f(u.fogRange, l.fogStart, l.fogEnd);
        r.SetVignette(u.vig, u.vigColor, BlendMode::Opaque);
        if (u.shadowMatrix >= 0) {
            glUniformMatrix4fv(u.shadowMatrix, 1, GL_FALSE, frame_.shadow.lightViewProjection.m);
            glUniform1i(u.shadowMap, 1);
        }
        return &u;
    };
    int boundVariant = -1;
    const Impl::MeshUniforms* u = nullptr;
    for (const MeshBatch* b : frame_.batches()) {
        if (b->instances.empty() || (b->blend != BlendMode::Opaque) != blended) continue;
        const int variant = Impl::Variant(b->shader == ShaderKind::Lit, b->texture != nullptr, b->mesh->flatShaded, vig,
                                          shadows && b->receiveShadows);
        if (variant != boundVariant) {
            u = bind(variant);
            boundVariant = variant;
        }
        if (!u) continue;
        glUniform1i(u->fog, (l.fog && b->fog && b->shader != ShaderKind::Particle) ? 1 : 0);
        SetBlend(b->blend);
        r.SetVignetteBlend(u->vigColor, b->blend);
        glDepthMask(blended ? GL_FALSE : GL_TRUE);
        if (b->doubleSided)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
        BindTexture(0, b->texture);
        Impl::Upload(GL_ARRAY_BUFFER, r.instanceBuffer, r.instanceCapacity, b->instances.size() * sizeof(InstanceData),
                     b->instances.data());
        const GlMesh& gm = MeshArrays(*b->mesh, r.instanceBuffer);
        glBindVertexArray(gm.vao);
        if (gm.sequential)
            glDrawArraysInstanced(GL_TRIANGLES, 0, gm.indexCount, GLsizei(b->instances.size()));
        else
            glDrawElementsInstanced(GL_TRIANGLES, gm.indexCount, GL_UNSIGNED_INT, nullptr,
                                    GLsizei(b->instances.size()));
        ++stats_.drawCalls;
        stats_.triangles += int(gm.indexCount / 3 * b->instances.size());
    }
}

void Renderer::DrawBackground(bool vig) {
    Impl& r = *impl_;
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    const std::vector<TrailVertex>& bands = frame_.backgroundBands();
    if (!bands.empty()) {
        if (!r.UseEffect(false, vig ? Impl::kVignette : Impl::kPlain, Mat4::Identity(), 0)) return;
        Impl::Upload(GL_ARRAY_BUFFER, r.spriteVbo, r.spriteCapacity, bands.size() * sizeof(TrailVertex), bands.data());
        glBindVertexArray(r.spriteVao);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(bands.size()));
    } else {
        const int k = vig ? 1 : 0;
        const Program* bg = r.Background(k);
        if (!bg) return;
        bg->Use();
        r.SetVignette(r.backgroundVig[k], r.backgroundVigColor[k], BlendMode::Opaque);
        BindTexture(0, frame_.view.background);
        glUniform1i(r.backgroundTex[k], 0);
        glBindVertexArray(r.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    ++stats_.drawCalls;
}

// Trails and particles: blended, tested against depth, never writing it.
void Renderer::DrawTrailsAndParticles(bool vig) {
    Impl& r = *impl_;
    const int effectSet = vig ? Impl::kVignette : 0;
    auto drawEffects = [&](const std::vector<SpriteBatch>& batches, GLenum mode, bool point) {
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        int current = -1;
        bool usable = false;
        for (const SpriteBatch& b : batches) {
            const int variant = (b.texture ? Impl::kTextured : Impl::kPlain) + effectSet;
            if (variant != current) {
                usable = r.UseEffect(point, variant, frame_.view.viewProjection, frame_.pointScale);
                current = variant;
            }
            if (!usable) continue;
            SetBlend(b.blend == BlendMode::Opaque ? BlendMode::Alpha : b.blend);
            r.SetVignetteBlend((point ? r.pointU : r.spriteU)[variant].vigColor, b.blend);
            if (b.texture) BindTexture(0, b.texture);
            glDrawArrays(mode, GLint(b.first), GLsizei(b.count));
            ++stats_.drawCalls;
        }
    };
    if (!frame_.sprites().empty()) {
        Impl::Upload(GL_ARRAY_BUFFER, r.spriteVbo, r.spriteCapacity, frame_.sprites().size() * sizeof(TrailVertex),
                     frame_.sprites().data());
        glBindVertexArray(r.spriteVao);
        drawEffects(frame_.spriteBatches(), GL_TRIANGLES, false);
        stats_.spriteVertices += int(frame_.sprites().size());
    }
    if (!frame_.points().empty()) {
        Impl::Upload(GL_ARRAY_BUFFER, r.pointVbo, r.pointCapacity, frame_.points().size() * sizeof(PointSprite),
                     frame_.points().data());
        glBindVertexArray(r.pointVao);
        drawEffects(frame_.pointBatches(), GL_POINTS, true);
        stats_.particles += int(frame_.points().size());
    }
}

// ---- effects ------------------------------------------------------------------------

namespace {
constexpr int kGlowTile = 4;       // glow pixels a tile a side: 32 screen pixels at an eighth
constexpr uint8_t kGlowFaint = 2;  // at most 2/255 of glow, less after the intensity: unseen
}  // namespace

// The glow of last frame (an eighth of the screen a side) read back, and the tiles
// that had any marked, with every tile next to one: this frame's glow is the same
// picture moved by a frame, far less than a tile (32 pixels at 1280 x 720). A read
// made at once after the glow pass would wait for the whole picture on a software
// renderer; at the start of the next frame that has long been done.
void Renderer::ReadLastGlow(int width, int height) {
    Impl& r = *impl_;
    const int ew = std::max(1, std::max(1, width / 4) / 2), eh = std::max(1, std::max(1, height / 4) / 2);
    const int tilesX = (ew + kGlowTile - 1) / kGlowTile, tilesY = (eh + kGlowTile - 1) / kGlowTile;
    r.tileLit.assign(size_t(tilesX) * size_t(tilesY), 0);
    r.glowTiles.reserve(r.tileLit.size() * 6);  // every tile lit, each its own run: no growth mid-run
    if (!r.glowDrawn || r.bloomA.width() != ew || r.bloomA.height() != eh) {
        std::fill(r.tileLit.begin(), r.tileLit.end(), 1);  // nothing known yet: every tile
        return;
    }
    r.glowPixels.resize(size_t(ew) * size_t(eh) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.bloomA.framebuffer());
    glReadPixels(0, 0, ew, eh, GL_RGBA, GL_UNSIGNED_BYTE, r.glowPixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    for (int y = 0; y < eh; ++y) {
        const uint8_t* row = &r.glowPixels[size_t(y) * size_t(ew) * 4];
        for (int x = 0; x < ew; ++x) {
            const uint8_t* px = row + size_t(x) * 4;
            if (px[0] <= kGlowFaint && px[1] <= kGlowFaint && px[2] <= kGlowFaint) continue;
            // This tile and its eight neighbours.
            const int tx = x / kGlowTile, ty = y / kGlowTile;
            for (int ny = std::max(0, ty - 1); ny <= std::min(tilesY - 1, ty + 1); ++ny)
                for (int nx = std::max(0, tx - 1); nx <= std::min(tilesX - 1, tx + 1); ++nx)
                    r.tileLit[size_t(ny) * size_t(tilesX) + size_t(nx)] = 1;
        }
    }
}

// The picture stays in the back buffer: a quarter-size copy of it is shrunk to an
// eighth into the glow in one pass, and one blended pass adds the glow over the tiles
// that have any (the vignette is in the world's shaders), so the full-size picture is
// never copied and nothing is read back mid-frame.
void Renderer::DrawScreenEffects(int width, int height) {
    Impl& r = *impl_;
    const Program* glow = r.Glow();
    const Program* composite = r.Composite();
    if (!glow || !composite) return;
    r.BeginPass(RenderPass::ScreenEffects);
    const FramePost& p = frame_.post;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(r.emptyVao);
    const int qw = std::max(1, width / 4), qh = std::max(1, height / 4);
    const int ew = std::max(1, qw / 2), eh = std::max(1, qh / 2);
    r.bloomB.Ensure(qw, qh, false, GL_RGBA8);
    r.bloomA.Ensure(ew, eh, false, GL_RGBA8);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.bloomB.framebuffer());
    glBlitFramebuffer(0, 0, width, height, 0, 0, qw, qh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, r.bloomA.framebuffer());
    glViewport(0, 0, ew, eh);
    glow->Use();
    glBindTexture(GL_TEXTURE_2D, r.bloomB.texture());
    glUniform1i(r.glowTex, 0);
    glUniform2f(r.glowTexel, 1.0f / float(qw), 1.0f / float(qh));
    glUniform1f(r.glowThreshold, p.bloomThreshold);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    r.glowDrawn = true;

    // The lit tiles in runs along each row, as clip-space quads.
    r.glowTiles.clear();
    const int tilesX = (ew + kGlowTile - 1) / kGlowTile, tilesY = (eh + kGlowTile - 1) / kGlowTile;
    auto lit = [&](int tx, int ty) {
        const size_t i = size_t(ty) * size_t(tilesX) + size_t(tx);
        return i < r.tileLit.size() && r.tileLit[i] != 0;
    };
    auto clipX = [&](int t) { return std::min(1.0f, -1.0f + 2.0f * float(t * kGlowTile) / float(ew)); };
    auto clipY = [&](int t) { return std::min(1.0f, -1.0f + 2.0f * float(t * kGlowTile) / float(eh)); };
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX;) {
            if (!lit(tx, ty)) {
                ++tx;
                continue;
            }
            int end = tx + 1;
            while (end < tilesX && lit(end, ty)) ++end;
            const float x0 = clipX(tx), x1 = clipX(end), y0 = clipY(ty), y1 = clipY(ty + 1);
            for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}})
                r.glowTiles.push_back({{x, y, 0}, {0, 0}, 0});
            tx = end;
        }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    if (!r.glowTiles.empty()) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
        composite->Use();
        glBindTexture(GL_TEXTURE_2D, r.bloomA.texture());
        glUniform1i(r.compositeBloom, 0);
        glUniform1f(r.compositeIntensity, p.bloomIntensity);
        Impl::Upload(GL_ARRAY_BUFFER, r.spriteVbo, r.spriteCapacity, r.glowTiles.size() * sizeof(TrailVertex),
                     r.glowTiles.data());
        glBindVertexArray(r.spriteVao);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(r.glowTiles.size()));
        ++stats_.drawCalls;
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    stats_.drawCalls += 2;
    stats_.glowTiles = int(r.glowTiles.size() / 6);
}

// ---- shadow map, interface ----------------------------------------------------------

bool Renderer::DrawShadowMap() {
    Impl& r = *impl_;
    const Program* depth = r.ShadowDepth();
    // The receivers' variants are built here, the first time a frame has shadows: a game
    // without any never pays for them, and one that cannot build them draws without.
    bool ok = depth != nullptr;
    for (int v = 16; ok && v < 32; ++v) ok = r.Mesh(v) != nullptr;
    if (!ok) {
        Log::Error("The shadow shaders could not be built; drawing without shadows");
        shadowsAllowed_ = false;
        return false;
    }
    r.shadowMap.Ensure(kShadowMapSize);
    glBindFramebuffer(GL_FRAMEBUFFER, r.shadowMap.framebuffer());
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);  // thin shapes cast from either side
    // Pushed away from the light a little, so a lit surface does not shadow itself.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    depth->Use();
    glUniformMatrix4fv(depth->Uniform("uLightViewProj"), 1, GL_FALSE, frame_.shadow.lightViewProjection.m);
    for (const MeshBatch* b : frame_.casters()) {
        Impl::Upload(GL_ARRAY_BUFFER, r.instanceBuffer, r.instanceCapacity, b->instances.size() * sizeof(InstanceData),
                     b->instances.data());
        const GlMesh& gm = MeshArrays(*b->mesh, r.instanceBuffer);
        glBindVertexArray(gm.vao);
        if (gm.sequential)
            glDrawArraysInstanced(GL_TRIANGLES, 0, gm.indexCount, GLsizei(b->instances.size()));
        else
            glDrawElementsInstanced(GL_TRIANGLES, gm.indexCount, GL_UNSIGNED_INT, nullptr,
                                    GLsizei(b->instances.size()));
        ++stats_.drawCalls;
        ++stats_.shadowCasters;
    }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    return true;
}

void Renderer::DrawInterfaceOnly(Color clear, const UiDrawList& ui, int width, int height) {
    if (!impl_->ready || width <= 0 || height <= 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // A clear colour with alpha 0 keeps what is already in the framebuffer and draws the interface
    // over it.
    if (clear.a > 0) {
        glClearColor(clear.r, clear.g, clear.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    DrawUi(ui, width, height, false);
}

void Renderer::DrawUi(const UiDrawList& ui, int width, int height, bool behindWorld) {
    if (ui.commands().empty()) return;
    Impl& r = *impl_;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    if (behindWorld) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    SetBlend(BlendMode::Alpha);
    for (int k = 0; k < 2; ++k) {
        (k ? r.ui : r.uiPlain).Use();
        glUniform2f(r.uiScreen[k], float(width), float(height));
        glUniform1f(r.uiDepth[k], behindWorld ? 1.0f : 0.0f);
    }
    glUniform1i(r.uiTex, 0);
    const Program* bound = &r.ui;
    glBindVertexArray(r.uiVao);
    Impl::Upload(GL_ARRAY_BUFFER, r.uiVbo, r.uiVertexCapacity, ui.vertices().size() * sizeof(UiVertex),
                 ui.vertices().data());
    Impl::Upload(GL_ELEMENT_ARRAY_BUFFER, r.uiIbo, r.uiIndexCapacity, ui.indices().size() * sizeof(uint32_t),
                 ui.indices().data());
    for (const UiDrawCommand& c : ui.commands()) {
        if (c.indexCount == 0) continue;
        if (c.clipped) {
            glEnable(GL_SCISSOR_TEST);
            int x = int(c.clip.x0), y = int(height - c.clip.y1);
            glScissor(x, y, std::max(0, int(c.clip.width())), std::max(0, int(c.clip.height())));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        const Program* p = c.texture ? &r.ui : &r.uiPlain;
        if (p != bound) {
            p->Use();
            bound = p;
        }
        if (c.texture) BindTexture(0, c.texture);
        glDrawElements(GL_TRIANGLES, GLsizei(c.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(size_t(c.firstIndex) * sizeof(uint32_t)));
        ++stats_.drawCalls;
        ++stats_.uiCommands;
    }
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

}  // namespace engine::gl
