// engine/gl Renderer: draws a scene with OpenGL 3.3: the camera's background (the sky
// gradient), meshes in instanced batches with light and fog, trails and particles,
// the screen effects of an enabled PostProcessVolume (glow and vignette), then the
// interface on top (and the interface's background canvases behind the world, see
// UiPainter). Shaders are compiled when a frame first needs them; with pass timing on,
// the time of each pass is kept for --stats. Needs the window's context to be
// current.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Scene.h"
#include "engine/gl/UiPainter.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/UiDrawList.h"

namespace engine::gl {

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int objectsDrawn = 0;
    int objectsCulled = 0;
    int spriteVertices = 0;
    int particles = 0;
    int uiCommands = 0;
    int glowTiles = 0;      // runs of screen tiles the glow was added over
    int shadowCasters = 0;  // caster batches drawn into the shadow map
};

// The passes of a frame, in the order they are drawn (the world's interface canvases
// behind it count in the world).
enum class RenderPass { Shadow, World, Effects, ScreenEffects, Interface, Count };
const char* RenderPassName(RenderPass pass);

// The time of each pass of one frame, in milliseconds, the GPU's work included.
struct PassTimes {
    double ms[int(RenderPass::Count)]{};
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Compiles the interface's shaders; false (with the compiler's message in the log) on
    // failure. The others are compiled the first time a frame needs them.
    bool Init();

    // The whole picture of `scene` on a width x height window. A size of 0 (a
    // minimised window) draws nothing.
    void Draw(Scene& scene, int width, int height);
    // Without a scene: clears to `color` and draws the interface list only.
    void DrawInterfaceOnly(Color clear, const UiDrawList& ui, int width, int height);

    // Switches the screen effects off whatever the scene says (for a weak device or
    // a comparison); the scene's volume decides otherwise.
    void SetPostProcessingAllowed(bool allowed) { postAllowed_ = allowed; }
    // The directional shadow map for renderers that cast and receive shadows. Off on a
    // software renderer by default (the host decides from the graphics tier).
    void SetShadowsAllowed(bool allowed) { shadowsAllowed_ = allowed; }
    bool shadowsAllowed() const { return shadowsAllowed_; }
    static constexpr int kShadowMapSize = 1024;

    const RenderStats& stats() const { return stats_; }
    // Times each pass, the GPU's work included, on one frame in 30 (for --stats): that
    // frame finishes each pass before the next. passTimes() is the latest frame timed,
    // passFramesTimed() counts the frames timed so far.
    void SetPassTiming(bool on);
    const PassTimes& passTimes() const { return passTimes_; }
    long passFramesTimed() const { return passFrames_; }
    // Shader programs compiled so far.
    int programsBuilt() const;
    const RenderFrame& lastFrame() const { return frame_; }
    // This frame's interface, over and behind the world.
    const UiDrawList& interfaceList() const { return uiOver_; }
    const UiDrawList& backgroundInterfaceList() const { return uiBehind_; }
    UiPainter& painter() { return painter_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RenderFrame frame_;
    // The passes of Draw.
    void DrawCamera(Scene& scene, RenderWorld& world, Camera& camera, int width, int height, bool first, bool front);
    void DrawMeshBatches(bool blended, bool vignette, bool shadows);
    void DrawBackground(bool vignette);
    void DrawTrailsAndParticles(bool vignette);
    void ReadLastGlow(int width, int height);
    void DrawScreenEffects(int width, int height);
    bool DrawShadowMap();
    void DrawUi(const UiDrawList& ui, int width, int height, bool behindWorld);
    UiPainter painter_;
    UiDrawList uiOver_, uiBehind_;
    RenderStats stats_;
    PassTimes passTimes_;
    long passFrames_ = 0;
    bool postAllowed_ = true;
    bool shadowsAllowed_ = true;
};

}  // namespace engine::gl
