#include "engine/gl/Renderer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "GlResources.h"
#include "Shaders.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderWorld.h"

namespace engine::gl {

struct Renderer::Impl {
    Program meshes[32], sprites[4], points[4], background[2], shadowDepth, glow, composite, ui, uiPlain;
    GLuint instanceBuffer = 0;
    GLuint spriteVao = 0, spriteVbo = 0;
    GLuint pointVao = 0, pointVbo = 0;
    size_t pointCapacity = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    GLuint emptyVao = 0;
    size_t spriteCapacity = 0, uiVertexCapacity = 0, uiIndexCapacity = 0, instanceCapacity = 0;
    RenderTarget bloomA, bloomB;
    DepthTarget shadowMap;
    bool shadowVariantsBuilt = false;
    // The glow's pixels read back each frame, and the screen tiles that have any.
    std::vector<uint8_t> glowPixels;
    std::vector<TrailVertex> glowTiles;
    std::vector<Camera*> cameras;
    bool ready = false;
    uint64_t generation = 0;

    // Uniform locations, looked up once.
    struct MeshUniforms {
        GLint viewProj, tex, lightDir, lightColor, ambient, eye, fog, fogColor, fogRange, vig, vigColor, shadowMatrix,
            shadowMap;
    } meshU[32]{};
    GLint backgroundVig[2]{-1, -1}, backgroundVigColor[2]{-1, -1};

    // The vignette as every world shader reads it: uVig and the colour it darkens to.
    struct Vignette {
        float invWidth = 0, invHeight = 0, strength = 0, aspect = 1;
        Color color = Color::Black();
    } vignette;
    void SetVignette(GLint vig, GLint vigColor, BlendMode blend) const {
        glUniform4f(vig, vignette.invWidth, vignette.invHeight, vignette.strength, vignette.aspect);
        SetVignetteBlend(vigColor, blend);
    }
    // Additive drawing darkens by adding less: its colour goes to black.
    void SetVignetteBlend(GLint vigColor, BlendMode blend) const {
        const Color c = blend == BlendMode::Additive ? Color::Black() : vignette.color;
        glUniform3f(vigColor, c.r, c.g, c.b);
    }
    // Index of the mesh program: lit adds 1, textured 2, flat-shaded 4, the vignette 8,
    // the shadow map 16 (the last are built the first time a frame has shadows).
    static int Variant(bool lit, bool textured, bool flat, bool vig, bool shadow) {
        return (lit ? 1 : 0) + (textured ? 2 : 0) + (flat ? 4 : 0) + (vig ? 8 : 0) + (shadow ? 16 : 0);
    }
    static std::string VariantDefines(int v) {
        return std::string(v & 1 ? "#define LIT\n" : "") + (v & 2 ? "#define TEXTURED\n" : "") +
               (v & 4 ? "#define FLAT\n" : "") + (v & 8 ? "#define VIGNETTE\n" : "") +
               (v & 16 ? "#define SHADOW\n" : "");
    }
    bool BuildMeshVariant(int v) {
        const std::string head = "#version 330 core\n" + VariantDefines(v);
        if (!meshes[v].Build("mesh", (head + shaders::kMeshVertexBody).c_str(),
                             (head + shaders::kVignetteFragment + shaders::kMeshFragmentBody).c_str()))
            return false;
        const Program& p = meshes[v];
        meshU[v] = {p.Uniform("uViewProj"), p.Uniform("uTex"), p.Uniform("uLightDir"), p.Uniform("uLightColor"),
                    p.Uniform("uAmbient"),  p.Uniform("uEye"), p.Uniform("uFog"),      p.Uniform("uFogColor"),
                    p.Uniform("uFogRange"), p.Uniform("uVig"), p.Uniform("uVigColor"), p.Uniform("uShadowMatrix"),
                    p.Uniform("uShadowMap")};
        return true;
    }
    // Effect programs, sprites (trails, the sky's bands) and points (particles), each
    // without a picture (plain colour; for points a soft dot) or textured, each with the
    // vignette (kVignette added) or without.
    enum EffectVariant { kPlain = 0, kTextured = 1, kVignette = 2 };
    struct EffectUniforms {
        GLint viewProj, tex, pointScale, vig, vigColor;  // -1 where a program has none
    } spriteU[4]{}, pointU[4]{};
    void UseEffect(const Program& p, const EffectUniforms& u, const Mat4& viewProj, float pointScale) const {
        p.Use();
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, viewProj.m);
        if (u.tex >= 0) glUniform1i(u.tex, 0);
        if (u.pointScale >= 0) glUniform1f(u.pointScale, pointScale);
        SetVignette(u.vig, u.vigColor, BlendMode::Opaque);
    }

    ~Impl() {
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
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool Renderer::Init() {
    Impl& r = *impl_;
    r.generation = ContextGeneration();
    bool ok = true;
    // A program of shared bodies with #defines in front, so each variant does only its own work.
    auto variant = [&](Program& p, const char* name, const std::string& defines, const char* vs, const char* fs) {
        const std::string head = "#version 330 core\n" + defines;
        ok = ok && p.Build(name, (head + vs).c_str(), (head + shaders::kVignetteFragment + fs).c_str());
    };
    for (int v = 0; v < 16; ++v) ok = ok && r.BuildMeshVariant(v);
    ok = ok && r.shadowDepth.Build("shadow map", shaders::kShadowDepthVertex, shaders::kShadowDepthFragment);
    for (int v = 0; v < 4; ++v) {
        const std::string defines = std::string(v & Impl::kTextured ? "#define TEXTURED\n" : "") +
                                    (v & Impl::kVignette ? "#define VIGNETTE\n" : "");
        variant(r.sprites[v], "sprite", defines, shaders::kSpriteVertexBody, shaders::kSpriteFragmentBody);
        variant(r.points[v], "particle", defines, shaders::kPointVertexBody, shaders::kPointFragmentBody);
    }
    for (int v = 0; v < 2; ++v)
        ok = ok && r.background[v].Build("background", shaders::kFullscreenVertex,
                                         (std::string("#version 330 core\n") + (v ? "#define VIGNETTE\n" : "") +
                                          shaders::kVignetteFragment + shaders::kBackgroundFragmentBody)
                                             .c_str());
    ok = ok && r.glow.Build("glow", shaders::kFullscreenVertex, shaders::kGlowFragment) &&
         r.composite.Build("composite", shaders::kTileVertex, shaders::kCompositeFragment) &&
         r.ui.Build("interface", shaders::kUiVertex, shaders::kUiFragment) &&
         r.uiPlain.Build("interface", shaders::kUiVertex, shaders::kUiPlainFragment);
    if (!ok) return false;
    for (int v = 0; v < 4; ++v) {
        for (auto [p, u] : {std::pair{&r.sprites[v], &r.spriteU[v]}, std::pair{&r.points[v], &r.pointU[v]}})
            *u = {p->Uniform("uViewProj"), p->Uniform("uTex"), p->Uniform("uPointScale"), p->Uniform("uVig"),
                  p->Uniform("uVigColor")};
    }
    for (int v = 0; v < 2; ++v) {
        r.backgroundVig[v] = r.background[v].Uniform("uVig");
        r.backgroundVigColor[v] = r.background[v].Uniform("uVigColor");
    }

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

namespace {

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

void BindTexture(int unit, const Texture* t) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t ? TextureId(*t) : WhiteTexture());
}

}  // namespace

void Renderer::Draw(Scene& scene, int width, int height) {
    stats_ = {};
    if (!impl_->ready || width <= 0 || height <= 0) return;
    Impl& r = *impl_;
    RenderWorld* world = scene.FindSystem<RenderWorld>();

    r.cameras.clear();
    if (world)
        for (Camera* c : world->cameras()) r.cameras.push_back(c);
    for (size_t i = 1; i < r.cameras.size(); ++i)  // by depth, stable, without a heap buffer
        for (size_t j = i; j > 0 && r.cameras[j]->depth < r.cameras[j - 1]->depth; --j)
            std::swap(r.cameras[j], r.cameras[j - 1]);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);

    if (r.cameras.empty()) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        frame_.Reset();
    }

    bool first = true;
    for (Camera* cam : r.cameras) {
        frame_.Build(*world, *cam, width, height);
        const FrameView& v = frame_.view;
        const bool effects = postAllowed_ && frame_.post.enabled;
        r.vignette = {1.0f / float(width), 1.0f / float(height), effects ? frame_.post.vignetteIntensity : 0.0f,
                      float(width) / float(height), frame_.post.vignetteColor};
        // The shadow map first: its own target, so the picture's is not switched away from
        // once drawing it has begun.
        const bool shadows = shadowsAllowed_ && frame_.shadow.any && DrawShadowMap();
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
        first = false;
        stats_.objectsDrawn += frame_.objectsDrawn();
        stats_.objectsCulled += frame_.objectsCulled();

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glFrontFace(GL_CW);  // the left-handed world turns outward faces clockwise on screen
        const FrameLighting& l = frame_.lighting;
        auto setUniforms = [&](const Program& p, const Impl::MeshUniforms& u) {
            p.Use();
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
        };
        const bool vig = r.vignette.strength > 0;
        const int meshSet = vig ? 8 : 0, effectSet = vig ? Impl::kVignette : 0;
        for (int variant = meshSet; variant < meshSet + 8; ++variant) setUniforms(r.meshes[variant], r.meshU[variant]);
        if (shadows) {
            for (int variant = meshSet + 16; variant < meshSet + 24; ++variant)
                setUniforms(r.meshes[variant], r.meshU[variant]);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, r.shadowMap.texture());
            glActiveTexture(GL_TEXTURE0);
        }
        const Program* bound = &r.meshes[meshSet + 7];

        auto drawBatches = [&](bool blended) {
            for (const MeshBatch* b : frame_.batches()) {
                if (b->instances.empty() || (b->blend != BlendMode::Opaque) != blended) continue;
                const int variant = Impl::Variant(b->shader == ShaderKind::Lit, b->texture != nullptr,
                                                  b->mesh->flatShaded, vig, shadows && b->receiveShadows);
                const Program& p = r.meshes[variant];
                if (&p != bound) {
                    p.Use();
                    bound = &p;
                }
                const Impl::MeshUniforms& u = r.meshU[variant];
                glUniform1i(u.fog, (l.fog && b->fog && b->shader != ShaderKind::Particle) ? 1 : 0);
                SetBlend(b->blend);
                r.SetVignetteBlend(u.vigColor, b->blend);
                glDepthMask(blended ? GL_FALSE : GL_TRUE);
                if (b->doubleSided)
                    glDisable(GL_CULL_FACE);
                else
                    glEnable(GL_CULL_FACE);
                BindTexture(0, b->texture);
                Impl::Upload(GL_ARRAY_BUFFER, r.instanceBuffer, r.instanceCapacity,
                             b->instances.size() * sizeof(InstanceData), b->instances.data());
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
        };
        drawBatches(false);

        // Background canvases and the background picture (the sky gradient) fill what
        // the opaque meshes left: both sit on the far plane behind a depth test.
        if (cam == r.cameras.front()) {
            painter_.Paint(scene, width, height, uiBehind_, uiOver_);
            if (!uiBehind_.commands().empty()) {
                DrawUi(uiBehind_, width, height, true);
                bound = &r.ui;
                glEnable(GL_DEPTH_TEST);
            }
        }
        if (v.background && uiBehind_.commands().empty()) {
            glDisable(GL_BLEND);
            glDisable(GL_CULL_FACE);
            glDepthMask(GL_FALSE);
            const std::vector<TrailVertex>& bands = frame_.backgroundBands();
            if (!bands.empty()) {
                r.UseEffect(r.sprites[effectSet], r.spriteU[effectSet], Mat4::Identity(), 0);
                bound = &r.sprites[effectSet];
                Impl::Upload(GL_ARRAY_BUFFER, r.spriteVbo, r.spriteCapacity, bands.size() * sizeof(TrailVertex),
                             bands.data());
                glBindVertexArray(r.spriteVao);
                glDrawArrays(GL_TRIANGLES, 0, GLsizei(bands.size()));
            } else {
                const Program& bg = r.background[vig ? 1 : 0];
                bg.Use();
                r.SetVignette(r.backgroundVig[vig ? 1 : 0], r.backgroundVigColor[vig ? 1 : 0], BlendMode::Opaque);
                bound = &bg;
                BindTexture(0, v.background);
                glUniform1i(bg.Uniform("uTex"), 0);
                glBindVertexArray(r.emptyVao);
                glDrawArrays(GL_TRIANGLES, 0, 3);
            }
            ++stats_.drawCalls;
        }
        drawBatches(true);

        // Trails and particles: blended, tested against depth, never writing it.
        auto drawEffects = [&](const std::vector<SpriteBatch>& batches, GLenum mode, const Program* programs,
                               const Impl::EffectUniforms* uniforms) {
            glDisable(GL_CULL_FACE);
            glDepthMask(GL_FALSE);
            int current = -1;
            for (const SpriteBatch& b : batches) {
                const int variant = (b.texture ? Impl::kTextured : Impl::kPlain) + effectSet;
                if (variant != current) {
                    r.UseEffect(programs[variant], uniforms[variant], v.viewProjection, frame_.pointScale);
                    current = variant;
                }
                SetBlend(b.blend == BlendMode::Opaque ? BlendMode::Alpha : b.blend);
                r.SetVignetteBlend(uniforms[variant].vigColor, b.blend);
                if (b.texture) BindTexture(0, b.texture);
                glDrawArrays(mode, GLint(b.first), GLsizei(b.count));
                ++stats_.drawCalls;
            }
        };
        if (!frame_.sprites().empty()) {
            Impl::Upload(GL_ARRAY_BUFFER, r.spriteVbo, r.spriteCapacity, frame_.sprites().size() * sizeof(TrailVertex),
                         frame_.sprites().data());
            glBindVertexArray(r.spriteVao);
            drawEffects(frame_.spriteBatches(), GL_TRIANGLES, r.sprites, r.spriteU);
            stats_.spriteVertices += int(frame_.sprites().size());
        }
        if (!frame_.points().empty()) {
            Impl::Upload(GL_ARRAY_BUFFER, r.pointVbo, r.pointCapacity, frame_.points().size() * sizeof(PointSprite),
                         frame_.points().data());
            glBindVertexArray(r.pointVao);
            drawEffects(frame_.pointBatches(), GL_POINTS, r.points, r.pointU);
            stats_.particles += int(frame_.points().size());
        }
        glDepthMask(GL_TRUE);
    }
    glBindVertexArray(0);

    // Screen effects from the first enabled volume. The picture stays in the back
    // buffer: a quarter-size copy of it is shrunk to an eighth into the glow in one pass,
    // and one blended pass adds the glow and darkens the border, so the full-size
    // picture is never copied. Three changes of target in all (each one waits for the
    // picture on a software renderer).
    if (postAllowed_ && frame_.post.enabled && !r.cameras.empty()) {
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
        r.glow.Use();
        glBindTexture(GL_TEXTURE_2D, r.bloomB.texture());
        glUniform1i(r.glow.Uniform("uTex"), 0);
        glUniform2f(r.glow.Uniform("uTexel"), 1.0f / qw, 1.0f / qh);
        glUniform1f(r.glow.Uniform("uThreshold"), p.bloomThreshold);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // Over the picture, only where there is glow: the glow is read back (an eighth of
        // the screen a side, small) and the screen's tiles of 4 x 4 glow pixels that have
        // any, with the one-pixel ring around them that filtering reaches into, are drawn
        // in runs along each row.
        r.glowPixels.resize(size_t(ew) * size_t(eh) * 4);
        glReadPixels(0, 0, ew, eh, GL_RGBA, GL_UNSIGNED_BYTE, r.glowPixels.data());
        r.glowTiles.clear();
        constexpr int kTile = 4;
        constexpr uint8_t kFaint = 2;  // at most 2/255 of glow, less after the intensity: unseen
        auto lit = [&](int tx, int ty) {
            for (int y = std::max(0, ty * kTile - 1); y < std::min(eh, ty * kTile + kTile + 1); ++y)
                for (int x = std::max(0, tx * kTile - 1); x < std::min(ew, tx * kTile + kTile + 1); ++x) {
                    const uint8_t* px = &r.glowPixels[(size_t(y) * size_t(ew) + size_t(x)) * 4];
                    if (px[0] > kFaint || px[1] > kFaint || px[2] > kFaint) return true;
                }
            return false;
        };
        const int tilesX = (ew + kTile - 1) / kTile, tilesY = (eh + kTile - 1) / kTile;
        auto clipX = [&](int t) { return std::min(1.0f, -1.0f + 2.0f * float(t * kTile) / float(ew)); };
        auto clipY = [&](int t) { return std::min(1.0f, -1.0f + 2.0f * float(t * kTile) / float(eh)); };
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
            r.composite.Use();
            glBindTexture(GL_TEXTURE_2D, r.bloomA.texture());
            glUniform1i(r.composite.Uniform("uBloom"), 0);
            glUniform1f(r.composite.Uniform("uBloomIntensity"), p.bloomIntensity);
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

    if (r.cameras.empty()) {
        painter_.Paint(scene, width, height, uiBehind_, uiOver_);
        DrawUi(uiBehind_, width, height, false);
    }
    DrawUi(uiOver_, width, height, false);
}

bool Renderer::DrawShadowMap() {
    Impl& r = *impl_;
    if (!r.shadowVariantsBuilt) {
        // Built the first time a frame has shadows: a game without any never pays for them.
        r.shadowVariantsBuilt = true;
        for (int v = 16; v < 32; ++v)
            if (!r.BuildMeshVariant(v)) {
                Log::Error("The shadow shaders could not be built; drawing without shadows");
                shadowsAllowed_ = false;
                return false;
            }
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
    r.shadowDepth.Use();
    glUniformMatrix4fv(r.shadowDepth.Uniform("uLightViewProj"), 1, GL_FALSE, frame_.shadow.lightViewProjection.m);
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
    for (const Program* p : {&r.uiPlain, &r.ui}) {
        p->Use();
        glUniform2f(p->Uniform("uScreen"), float(width), float(height));
        glUniform1f(p->Uniform("uDepth"), behindWorld ? 1.0f : 0.0f);
    }
    glUniform1i(r.ui.Uniform("uTex"), 0);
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
