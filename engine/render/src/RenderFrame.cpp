/*
 * Turns a RenderWorld and a Camera into the draw lists for one frame. Build resets the old frame,
 * fills in view, light and post settings, then culls meshes and groups them into instanced
 * batches, collects shadow casters and sorts the batches. Trails and particles follow as ranges in
 * shared vertex arrays. Batches and casters live in pools reused between frames, and the ordered
 * lists point into those pools, so they are filled only after the pools stop growing. Meshes and
 * textures are held as raw pointers and must outlive the use of the frame.
 */
#include "engine/render/RenderFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/core/Sort.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/RenderWorld.h"

namespace engine {

namespace {

// Distance is in world units only while (a, b, c) has unit length, which FrustumPlanes sees to.
struct Plane {
    float a, b, c, d;
    float Distance(Vec3 p) const { return a * p.x + b * p.y + c * p.z + d; }
};

// The six planes of the view volume, normals pointing inside.
void FrustumPlanes(const Mat4& vp, Plane out[6]) {
    auto row = [&](int r) { return std::array<float, 4>{vp.at(r, 0), vp.at(r, 1), vp.at(r, 2), vp.at(r, 3)}; };
    auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto make = [](const std::array<float, 4>& a, const std::array<float, 4>& b, float s) {
        Plane p{a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2], a[3] + s * b[3]};
        // Unit normals let Build compare a distance directly with a bounding radius. A zero normal
        // is left alone rather than divided by.
        float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        if (len > 0) p = {p.a / len, p.b / len, p.c / len, p.d / len};
        return p;
    };
    // A visible point has -w <= x <= w in clip space. So w + x >= 0 gives one side plane, row 3
    // plus row 0, and w - x >= 0 the opposite one; the other rows do the same for y and z.
    out[0] = make(r3, r0, 1);
    out[1] = make(r3, r0, -1);
    out[2] = make(r3, r1, 1);
    out[3] = make(r3, r1, -1);
    out[4] = make(r3, r2, 1);
    out[5] = make(r3, r2, -1);
}

void PutColor(float* dst, Color c) {
    dst[0] = c.r;
    dst[1] = c.g;
    dst[2] = c.b;
    dst[3] = c.a;
}

}  // namespace

void RenderFrame::Reset() {
    // Clearing the instance lists keeps their memory for the next frame. Caster batches are not
    // cleared here because AddCaster does that when it takes one.
    for (size_t i = 0; i < used_; ++i) pool_[i].instances.clear();
    used_ = 0;
    ordered_.clear();
    sprites_.clear();
    spriteBatches_.clear();
    points_.clear();
    pointBatches_.clear();
    bands_.clear();
    castersUsed_ = 0;
    casters_.clear();
    shadow = {};
    drawn_ = culled_ = 0;
    view = {};
    lighting = {};
    post = {};
}

// Finds or opens the batch for this mesh and draw state. Colour and emission are not part of the
// key, since they are stored per instance. Use the returned reference before the next call, which
// may grow the pool.
MeshBatch& RenderFrame::BatchFor(const Mesh* mesh, const Material& m, bool receiveShadows) {
    const Texture* tex = m.mainTexture().get();
    for (size_t i = 0; i < used_; ++i) {
        MeshBatch& b = pool_[i];
        if (b.mesh == mesh && b.texture == tex && b.shader == m.shader && b.blend == m.blend && b.fog == m.fog &&
            b.doubleSided == m.doubleSided && b.renderQueue == m.renderQueue && b.receiveShadows == receiveShadows)
            return b;
    }
    if (used_ == pool_.size()) pool_.emplace_back();
    MeshBatch& b = pool_[used_++];
    b.mesh = mesh;
    b.texture = tex;
    b.shader = m.shader;
    b.blend = m.blend;
    b.fog = m.fog;
    b.doubleSided = m.doubleSided;
    b.receiveShadows = receiveShadows;
    b.renderQueue = m.renderQueue;
    // Larger than any depth expected in a scene, so the first instance's depth replaces it.
    b.nearestDepth = 1e30f;
    b.depthSum = 0;
    b.instances.clear();
    return b;
}

// Groups by mesh alone and writes only the model matrix, so objects with different materials share
// one caster batch.
void RenderFrame::AddCaster(const Mesh* mesh, const Mat4& model) {
    MeshBatch* batch = nullptr;
    for (size_t i = 0; i < castersUsed_ && !batch; ++i)
        if (casterPool_[i].mesh == mesh) batch = &casterPool_[i];
    if (!batch) {
        if (castersUsed_ == casterPool_.size()) casterPool_.emplace_back();
        batch = &casterPool_[castersUsed_++];
        batch->mesh = mesh;
        batch->instances.clear();
    }
    InstanceData& inst = batch->instances.emplace_back();
    std::memcpy(inst.model, model.m, sizeof(inst.model));
}

void RenderFrame::Build(const RenderWorld& world, const Camera& camera, int width, int height) {
    Reset();
    // At least one pixel each way, so the aspect ratio below never divides by zero.
    width = std::max(1, width);
    height = std::max(1, height);

    // View.
    view.valid = true;
    view.eye = camera.ViewPosition();
    Quat q = camera.ViewRotation();
    view.right = q * Vec3::Right();
    view.up = q * Vec3::Up();
    view.forward = q * Vec3::Forward();
    view.view = Mat4::View(view.eye, q);
    view.projection = camera.ProjectionMatrix(float(width) / float(height));
    view.viewProjection = view.projection * view.view;
    view.nearClip = camera.nearClipPlane;
    view.farClip = camera.farClipPlane;
    view.clearColor = camera.backgroundColor;
    view.background = camera.backgroundTexture.get();
    if (view.background) BuildBands(*view.background);

    // Light and fog: the first enabled of each.
    if (!world.lights().empty()) {
        const Light& l = *world.lights().front();
        lighting.direction = l.transform().forward();
        lighting.color = l.color * l.intensity;
        // Set after the multiplication, so intensity has no effect on alpha.
        lighting.color.a = 1;
    }
    if (!world.settings().empty()) {
        const RenderSettings& s = *world.settings().front();
        lighting.ambient = s.ambientLight;
        lighting.fog = s.fog;
        lighting.fogColor = s.fogColor;
        lighting.fogStart = s.fogStartDistance;
        lighting.fogEnd = s.fogEndDistance;
    }
    if (!world.postVolumes().empty()) {
        const PostProcessVolume& v = *world.postVolumes().front();
        post.enabled = true;
        post.bloomIntensity = v.bloomIntensity;
        post.bloomThreshold = v.bloomThreshold;
        post.vignetteIntensity = v.vignetteIntensity;
        post.vignetteColor = v.vignetteColor;
    }

    // Meshes.
    Plane planes[6];
    FrustumPlanes(view.viewProjection, planes);
    for (const MeshRenderer* r : world.meshRenderers()) {
        if (!r->mesh || r->mesh->indices.empty()) continue;
        const Material* mat = r->sharedMaterial.get();
        static const Material kDefault("Default");
        if (!mat) mat = &kDefault;
        Mat4 model = world.WorldMatrix(r->transform());
        const Bounds& b = r->mesh->bounds();
        Vec3 centre = model.MultiplyPoint(b.Center());
        // The matrix columns are the object's axes in world space, and their lengths are its scale
        // along each.
        Vec3 ax{model.at(0, 0), model.at(1, 0), model.at(2, 0)}, ay{model.at(0, 1), model.at(1, 1), model.at(2, 1)},
            az{model.at(0, 2), model.at(1, 2), model.at(2, 2)};
        float scale = std::max({ax.Length(), ay.Length(), az.Length()});
        // A sphere around the box, grown by the largest scale so it still covers the mesh when the
        // axes differ. A unit cube has a half diagonal of about 0.87; scaled by (1, 3, 1) its
        // radius becomes about 2.6.
        float radius = (b.Size() * 0.5f).Length() * scale;
        // Done before culling, because an object outside the view can still throw a shadow into
        // it.
        if (r->castShadows && mat->blend == BlendMode::Opaque) AddCaster(r->mesh.get(), model);
        bool visible = true;
        // Rejects a mesh only when its sphere lies wholly behind one plane. With radius 2.6, a
        // centre 2 units outside stays and one 3 units outside goes.
        for (const Plane& p : planes)
            if (p.Distance(centre) < -radius) {
                visible = false;
                break;
            }
        if (!visible) {
            ++culled_;
            continue;
        }
        ++drawn_;
        // The flag counts only for lit materials, so unlit renderers that differ in nothing else
        // still share a batch.
        MeshBatch& batch = BatchFor(r->mesh.get(), *mat, r->receiveShadows && mat->shader == ShaderKind::Lit);
        InstanceData& inst = batch.instances.emplace_back();
        std::memcpy(inst.model, model.m, sizeof(inst.model));
        PutColor(inst.color, mat->color());
        PutColor(inst.emission, mat->GetColor(Material::kEmissionColor, Color::Clear()));
        // Measured along the view direction, not as straight-line distance, and negative for a
        // centre behind the eye.
        float depth = Vec3::Dot(centre - view.eye, view.forward);
        batch.nearestDepth = std::min(batch.nearestDepth, depth);
        batch.depthSum += depth;
    }
    // Listed once the pool has stopped growing, so the pointers hold.
    for (size_t i = 0; i < castersUsed_; ++i) casters_.push_back(&casterPool_[i]);
    if (!casters_.empty()) {
        // An orthographic box along the light, centred a little ahead of the eye where
        // the camera looks; the light's "up" is any axis not along it.
        const Vec3 dir = lighting.direction.Normalized();
        const Vec3 centre = view.eye + view.forward * FrameShadow::kFocus;
        const Vec3 up = std::fabs(dir.y) > 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        // Placing the light's eye half the depth behind the centre puts that centre midway through
        // the shadow box.
        const Mat4 lightView = Mat4::LookAt(centre - dir * (FrameShadow::kDepth * 0.5f), centre, up);
        const float h = FrameShadow::kHalfSize;
        shadow.any = true;
        // LookAt is left-handed (+z ahead) and Ortho is made for -z ahead: turn z round.
        shadow.lightViewProjection =
            Mat4::Ortho(-h, h, -h, h, 0.1f, FrameShadow::kDepth) * Mat4::Scale({1, 1, -1}) * lightView;
    }
    for (size_t i = 0; i < used_; ++i) {
        // For instances at depths 2 and 10, an opaque batch sorts at 6 and a blended one at 2.
        MeshBatch& b = pool_[i];
        // Blended batches order by their nearest part, opaque ones by their average:
        // a long lane counts as far away, the notes standing on it as near.
        b.sortDepth =
            b.blend == BlendMode::Opaque ? b.depthSum / float(std::max<size_t>(1, b.instances.size())) : b.nearestDepth;
        ordered_.push_back(&b);
    }
    // Opaque near to far (what is in front hides the rest before it is shaded), then
    // blended far to near; stable, with no buffer from the heap every frame.
    auto before = [](const MeshBatch* a, const MeshBatch* b) {
        bool ta = a->blend != BlendMode::Opaque, tb = b->blend != BlendMode::Opaque;
        // Opaque always precedes blended, whatever the render queues say; the queue only orders
        // batches of the same kind. Equal batches compare false both ways, which a stable sort
        // needs to keep their order.
        if (ta != tb) return !ta;
        if (a->renderQueue != b->renderQueue) return a->renderQueue < b->renderQueue;
        return ta ? a->sortDepth > b->sortDepth : a->sortDepth < b->sortDepth;
    };
    InsertionSort(ordered_.begin(), ordered_.end(), before);

    // Trails as camera-facing triangles, then particles as points.
    for (const TrailRenderer* t : world.trails()) {
        // Taken before BuildStrip appends, so it marks where this trail's vertices begin.
        uint32_t first = uint32_t(sprites_.size());
        int n = t->BuildStrip(view.eye, sprites_);
        if (n <= 0) continue;
        const Material* m = t->sharedMaterial.get();
        AddBatch(spriteBatches_,
                 {m ? m->mainTexture().get() : nullptr, m ? m->blend : BlendMode::Alpha, first, uint32_t(n)});
    }
    for (const ParticleSystem* ps : world.particleSystems()) {
        int n = ps->particleCount();
        if (n <= 0) continue;
        uint32_t first = uint32_t(points_.size());
        // World-space particles already had the transform applied in Spawn; applying it again
        // would move them twice.
        Mat4 toWorld = ps->worldSpace ? Mat4::Identity() : world.WorldMatrix(ps->transform());
        const Particle* p = ps->particles();
        for (int i = 0; i < n; ++i) {
            float f = std::clamp(p[i].age / p[i].lifetime, 0.0f, 1.0f);
            // endColor multiplies the particle's own colour rather than replacing it. A red of 0.8
            // with an end red of 0.5 fades to 0.4, passing 0.6 halfway through its life.
            Color c = Color::LerpUnclamped(p[i].color,
                                           Color(p[i].color.r * ps->endColor.r, p[i].color.g * ps->endColor.g,
                                                 p[i].color.b * ps->endColor.b, p[i].color.a * ps->endColor.a),
                                           f);
            if (ps->material) {
                Color tint = ps->material->color();
                c = {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
            }
            points_.push_back(
                {toWorld.MultiplyPoint(p[i].position), p[i].size * (1 + (ps->sizeAtEnd - 1) * f), PackRgba(c)});
        }
        // Without a material the points have no texture and blend additively, whereas trails fall
        // back to alpha blending.
        const Material* m = ps->material.get();
        const Texture* sprite = m ? m->mainTexture().get() : nullptr;
        AddBatch(pointBatches_, {sprite, m ? m->blend : BlendMode::Additive, first, uint32_t(points_.size() - first)});
    }
    // Screen pixels per world unit at a view depth of 1 (what a particle's size is scaled by).
    pointScale = float(height) * 0.5f * view.projection.at(1, 1);
}

// Turns a background that is a one-pixel-wide vertical gradient into coloured quads across the
// whole view, so vertex colours do the blending. For any other texture bands_ stays empty.
void RenderFrame::BuildBands(const Texture& t) {
    constexpr int kMostRows = 64;
    if (t.width() != 1 || t.height() < 1 || t.height() > kMostRows || t.wrapMode != WrapMode::Clamp ||
        t.filterMode != FilterMode::Bilinear)
        return;
    // Bilinear filtering of a clamped column: the bottom row's colour up to its centre,
    // straight blends between row centres, the top row's colour above its centre.
    const int n = t.height();
    // Two entries more than the rows, for the bottom and top edges.
    float v[kMostRows + 2];
    uint32_t c[kMostRows + 2];
    int rows = 0;
    v[rows] = 0;
    c[rows++] = PackRgba(t.GetPixel(0, 0));
    for (int y = 0; y < n; ++y) {
        // With two rows the stops are 0, 0.25, 0.75 and 1, and the loop below maps them to -1,
        // -0.5, 0.5 and 1. That makes three quads, the outer two in a single colour.
        v[rows] = (y + 0.5f) / n;
        c[rows++] = PackRgba(t.GetPixel(0, y));
    }
    v[rows] = 1;
    c[rows++] = PackRgba(t.GetPixel(0, n - 1));
    for (int i = 0; i + 1 < rows; ++i) {
        float y0 = v[i] * 2 - 1, y1 = v[i + 1] * 2 - 1;
        TrailVertex a{{-1, y0, 1}, {0, 0}, c[i]}, b{{1, y0, 1}, {0, 0}, c[i]}, d{{1, y1, 1}, {0, 0}, c[i + 1]},
            e{{-1, y1, 1}, {0, 0}, c[i + 1]};
        // Two triangles per band, sharing the edge from a to d; n rows make 6 * (n + 1) vertices.
        for (const TrailVertex& q : {a, b, d, a, d, e}) bands_.push_back(q);
    }
}

void RenderFrame::AddBatch(std::vector<SpriteBatch>& batches, const SpriteBatch& batch) {
    // Effects drawn alike and one after the other are one draw call.
    if (!batches.empty()) {
        SpriteBatch& last = batches.back();
        // Only the last batch is considered, so the draw order never changes. The ranges must also
        // touch: 12 vertices from 0 followed by 6 from 12 become 18 from 0.
        if (last.texture == batch.texture && last.blend == batch.blend && last.first + last.count == batch.first) {
            last.count += batch.count;
            return;
        }
    }
    batches.push_back(batch);
}

}  // namespace engine
