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
    Program meshes[8], sprites[2], points[2], background, bright, blur, composite, ui, uiPlain;
    GLuint instanceBuffer = 0;
    GLuint spriteVao = 0, spriteVbo = 0;
    GLuint pointVao = 0, pointVbo = 0;
    size_t pointCapacity = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    GLuint emptyVao = 0;
    size_t spriteCapacity = 0, uiVertexCapacity = 0, uiIndexCapacity = 0, instanceCapacity = 0;
    RenderTarget bloomA, bloomB;
    std::vector<Camera*> cameras;
    bool ready = false;
    uint64_t generation = 0;

    // Uniform locations, looked up once.
    struct MeshUniforms {
        GLint viewProj, tex, lightDir, lightColor, ambient, eye, fog, fogColor, fogRange;
    } meshU[8]{};
    // Index of the mesh program: lit adds 1, textured 2, flat-shaded 4.
    static int Variant(bool lit, bool textured, bool flat) { return (lit ? 1 : 0) + (textured ? 2 : 0) + (flat ? 4 : 0); }
    // Effect programs, sprites (trails, the sky's bands) and points (particles), each
    // without a picture (plain colour; for points a soft dot) or textured.
    enum EffectVariant { kPlain = 0, kTextured = 1 };
    struct EffectUniforms {
        GLint viewProj, tex, pointScale;  // -1 where a program has none
    } spriteU[2]{}, pointU[2]{};
    static void UseEffect(const Program& p, const EffectUniforms& u, const Mat4& viewProj, float pointScale) {
        p.Use();
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, viewProj.m);
        if (u.tex >= 0) glUniform1i(u.tex, 0);
        if (u.pointScale >= 0) glUniform1f(u.pointScale, pointScale);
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
        ok = ok && p.Build(name, (head + vs).c_str(), (head + fs).c_str());
    };
    for (int v = 0; v < 8; ++v)
        variant(r.meshes[v], "mesh",
                std::string(v & 1 ? "#define LIT\n" : "") + (v & 2 ? "#define TEXTURED\n" : "") +
                    (v & 4 ? "#define FLAT\n" : ""),
                shaders::kMeshVertexBody, shaders::kMeshFragmentBody);
    for (int v = 0; v < 2; ++v) {
        const char* defines = v == Impl::kTextured ? "#define TEXTURED\n" : "";
        variant(r.sprites[v], "sprite", defines, shaders::kSpriteVertexBody, shaders::kSpriteFragmentBody);
        variant(r.points[v], "particle", defines, shaders::kPointVertexBody, shaders::kPointFragmentBody);
    }
    ok = ok &&
              r.background.Build("background", shaders::kFullscreenVertex, shaders::kBackgroundFragment) &&
              r.bright.Build("bright", shaders::kFullscreenVertex, shaders::kBrightFragment) &&
              r.blur.Build("blur", shaders::kFullscreenVertex, shaders::kBlurFragment) &&
              r.composite.Build("composite", shaders::kFullscreenVertex, shaders::kCompositeFragment) &&
              r.ui.Build("interface", shaders::kUiVertex, shaders::kUiFragment) &&
              r.uiPlain.Build("interface", shaders::kUiVertex, shaders::kUiPlainFragment);
    if (!ok) return false;
    for (int v = 0; v < 8; ++v) {
        const Program& p = r.meshes[v];
        r.meshU[v] = {p.Uniform("uViewProj"), p.Uniform("uTex"),      p.Uniform("uLightDir"),
                      p.Uniform("uLightColor"), p.Uniform("uAmbient"), p.Uniform("uEye"),
                      p.Uniform("uFog"),      p.Uniform("uFogColor"), p.Uniform("uFogRange")};
    }
    for (int v = 0; v < 2; ++v) {
        for (auto [p, u] : {std::pair{&r.sprites[v], &r.spriteU[v]}, std::pair{&r.points[v], &r.pointU[v]}})
            *u = {p->Uniform("uViewProj"), p->Uniform("uTex"), p->Uniform("uPointScale")};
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
        };
        for (int variant = 0; variant < 8; ++variant) setUniforms(r.meshes[variant], r.meshU[variant]);
        const Program* bound = &r.meshes[7];

        auto drawBatches = [&](bool blended) {
            for (const MeshBatch* b : frame_.batches()) {
                if (b->instances.empty() || (b->blend != BlendMode::Opaque) != blended) continue;
                const int variant =
                    Impl::Variant(b->shader == ShaderKind::Lit, b->texture != nullptr, b->mesh->flatShaded);
                const Program& p = r.meshes[variant];
                if (&p != bound) {
                    p.Use();
                    bound = &p;
                }
                const Impl::MeshUniforms& u = r.meshU[variant];
                glUniform1i(u.fog, (l.fog && b->fog && b->shader != ShaderKind::Particle) ? 1 : 0);
                SetBlend(b->blend);
                glDepthMask(blended ? GL_FALSE : GL_TRUE);
                if (b->doubleSided) glDisable(GL_CULL_FACE);
                else glEnable(GL_CULL_FACE);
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
                Impl::UseEffect(r.sprites[Impl::kPlain], r.spriteU[Impl::kPlain], Mat4::Identity(), 0);
                bound = &r.sprites[Impl::kPlain];
                Impl::Upload(GL_ARRAY_BUFFER, r.spriteVbo, r.spriteCapacity, bands.size() * sizeof(TrailVertex),
                             bands.data());
                glBindVertexArray(r.spriteVao);
                glDrawArrays(GL_TRIANGLES, 0, GLsizei(bands.size()));
            } else {
                r.background.Use();
                bound = &r.background;
                BindTexture(0, v.background);
                glUniform1i(r.background.Uniform("uTex"), 0);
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
                const int variant = b.texture ? Impl::kTextured : Impl::kPlain;
                if (variant != current) {
                    Impl::UseEffect(programs[variant], uniforms[variant], v.viewProjection, frame_.pointScale);
                    current = variant;
                }
                SetBlend(b.blend == BlendMode::Opaque ? BlendMode::Alpha : b.blend);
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
    // buffer: a quarter-size copy feeds the glow, and one blended pass adds the glow
    // and darkens the border, so the full-size picture is never copied.
    if (postAllowed_ && frame_.post.enabled && !r.cameras.empty()) {
        const FramePost& p = frame_.post;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glBindVertexArray(r.emptyVao);
        int qw = std::max(1, width / 4), qh = std::max(1, height / 4);
        r.bloomA.Ensure(qw, qh, false, GL_RGBA8);
        r.bloomB.Ensure(qw, qh, false, GL_RGBA8);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.bloomB.framebuffer());
        glBlitFramebuffer(0, 0, width, height, 0, 0, qw, qh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glActiveTexture(GL_TEXTURE0);
        // Bright parts.
        glBindFramebuffer(GL_FRAMEBUFFER, r.bloomA.framebuffer());
        glViewport(0, 0, qw, qh);
        r.bright.Use();
        glBindTexture(GL_TEXTURE_2D, r.bloomB.texture());
        glUniform1i(r.bright.Uniform("uTex"), 0);
        glUniform1f(r.bright.Uniform("uThreshold"), p.bloomThreshold);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // Blur across, then down.
        r.blur.Use();
        glUniform1i(r.blur.Uniform("uTex"), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, r.bloomB.framebuffer());
        glBindTexture(GL_TEXTURE_2D, r.bloomA.texture());
        glUniform2f(r.blur.Uniform("uStep"), 1.0f / qw, 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindFramebuffer(GL_FRAMEBUFFER, r.bloomA.framebuffer());
        glBindTexture(GL_TEXTURE_2D, r.bloomB.texture());
        glUniform2f(r.blur.Uniform("uStep"), 0, 1.0f / qh);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // Over the picture.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        r.composite.Use();
        glBindTexture(GL_TEXTURE_2D, r.bloomA.texture());
        glUniform1i(r.composite.Uniform("uBloom"), 0);
        glUniform1f(r.composite.Uniform("uBloomIntensity"), p.bloomIntensity);
        glUniform1f(r.composite.Uniform("uVignette"), p.vignetteIntensity);
        glUniform3f(r.composite.Uniform("uVignetteColor"), p.vignetteColor.r, p.vignetteColor.g, p.vignetteColor.b);
        glUniform1f(r.composite.Uniform("uAspect"), float(width) / float(height));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
        stats_.drawCalls += 5;
    }

    if (r.cameras.empty()) {
        painter_.Paint(scene, width, height, uiBehind_, uiOver_);
        DrawUi(uiBehind_, width, height, false);
    }
    DrawUi(uiOver_, width, height, false);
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
    Impl::Upload(GL_ARRAY_BUFFER, r.uiVbo, r.uiVertexCapacity, ui.vertices().size() * sizeof(UiVertex), ui.vertices().data());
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
