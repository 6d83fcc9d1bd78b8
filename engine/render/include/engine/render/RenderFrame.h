// engine/render RenderFrame: what one camera sees this frame, ready for a back end:
// instanced batches of meshes (same mesh, shader, blend and texture share a batch;
// colour is per instance, so per-object material copies batch too), camera-facing
// triangles for trails, points for particles, the light, the fog and the screen
// effects. Built without OpenGL, so what would be drawn can be tested headless.
// Buffers are kept between frames: after the first seconds nothing allocates.
#pragma once
#include <vector>

#include "engine/render/Mat4.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/TrailRenderer.h"

namespace engine {

class RenderWorld;
class Camera;

struct InstanceData {
    float model[16];
    float color[4];
    float emission[4];
};

struct MeshBatch {
    const Mesh* mesh = nullptr;
    const Texture* texture = nullptr;
    ShaderKind shader = ShaderKind::Lit;
    BlendMode blend = BlendMode::Opaque;
    bool fog = true;
    bool doubleSided = false;
    bool receiveShadows = false;
    int renderQueue = 0;
    float nearestDepth = 0;
    float depthSum = 0;
    float sortDepth = 0;
    std::vector<InstanceData> instances;
};

struct SpriteBatch {
    const Texture* texture;  // null: trails in plain colour, particles as soft round dots
    BlendMode blend;
    uint32_t first;
    uint32_t count;
};

// A particle: a round (or pictured) dot facing the screen, `size` world units across.
struct PointSprite {
    Vec3 position;
    float size;
    uint32_t color;  // RGBA8, see PackRgba
};

struct FrameView {
    bool valid = false;
    Mat4 view, projection, viewProjection;
    Vec3 eye, right, up, forward;
    float nearClip = 0.3f, farClip = 1000;
    Color clearColor;
    const Texture* background = nullptr;
};

struct FrameLighting {
    Vec3 direction{0.3f, -0.85f, 0.45f};  // the way the light travels
    Color color = Color::White();
    Color ambient{0.45f, 0.45f, 0.5f, 1};
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.6f, 1};
    float fogStart = 20, fogEnd = 80;
};

// The one directional shadow map: what the light sees of the casters in a box around
// where the camera looks. Set only when something casts.
struct FrameShadow {
    bool any = false;
    Mat4 lightViewProjection;
    static constexpr float kFocus = 10;     // units ahead of the eye: the box's centre
    static constexpr float kHalfSize = 22;  // half the box across, units
    static constexpr float kDepth = 60;     // the box along the light, units
};

struct FramePost {
    bool enabled = false;
    float bloomIntensity = 0, bloomThreshold = 1, vignetteIntensity = 0;
    Color vignetteColor = Color::Black();
};

class RenderFrame {
public:
    FrameView view;
    FrameLighting lighting;
    FramePost post;
    FrameShadow shadow;

    // Opaque batches first, near to far (by renderQueue first), then blended ones far to near.
    const std::vector<MeshBatch*>& batches() const { return ordered_; }
    // The shadow casters, one batch per mesh (only the model matrices are used).
    const std::vector<MeshBatch*>& casters() const { return casters_; }
    const std::vector<TrailVertex>& sprites() const { return sprites_; }
    const std::vector<SpriteBatch>& spriteBatches() const { return spriteBatches_; }
    // Particles, one point each, drawn after the trails; batches index into points().
    const std::vector<PointSprite>& points() const { return points_; }
    const std::vector<SpriteBatch>& pointBatches() const { return pointBatches_; }
    // A point `size` units across at view depth w covers size * pointScale / w pixels.
    float pointScale = 1;
    // The camera's background when it is a one-pixel-wide clamped gradient (a sky):
    // bands of vertex colours that give what bilinear filtering of the picture would,
    // so no pixel of the sky needs a texture read. Triangles in device coordinates on
    // the far plane; empty for any other background, which is drawn as a picture.
    const std::vector<TrailVertex>& backgroundBands() const { return bands_; }
    int objectsDrawn() const { return drawn_; }
    int objectsCulled() const { return culled_; }

    // Everything `camera` sees of `world` on a width x height target.
    void Build(const RenderWorld& world, const Camera& camera, int width, int height);
    // Only the screen effects and lighting, for a world with no camera.
    void Reset();

private:
    MeshBatch& BatchFor(const Mesh* mesh, const Material& m, bool receiveShadows);
    void AddCaster(const Mesh* mesh, const Mat4& model);
    static void AddBatch(std::vector<SpriteBatch>& batches, const SpriteBatch& batch);
    void BuildBands(const Texture& background);

    std::vector<MeshBatch> pool_;
    size_t used_ = 0;
    std::vector<MeshBatch> casterPool_;
    size_t castersUsed_ = 0;
    std::vector<MeshBatch*> casters_;
    std::vector<MeshBatch*> ordered_;
    std::vector<TrailVertex> sprites_;
    std::vector<SpriteBatch> spriteBatches_;
    std::vector<PointSprite> points_;
    std::vector<SpriteBatch> pointBatches_;
    std::vector<TrailVertex> bands_;
    int drawn_ = 0, culled_ = 0;
};

}  // namespace engine
