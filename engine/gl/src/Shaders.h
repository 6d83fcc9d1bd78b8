// GLSL sources of the renderer. Internal to engine/gl.
#pragma once

namespace engine::gl::shaders {

// The first line of every program assembled from bodies below (a GLSL ES edition puts
// its own version and precision lines here).
inline const char* kVersion = "#version 330 core\n";

// Mesh shaders come in variants chosen by #defines (LIT, TEXTURED, FLAT), so none
// pays for another's work. FLAT meshes take each triangle's colour from its last
// vertex, which carries the face normal (see Mesh::MakeFlat). Light is worked out per
// vertex: the game's solids are flat-shaded, so per-vertex light is exactly per-face
// light, and on a software rasterizer every value handed from vertex to fragment costs
// setup time per triangle. Fog hands over one number, the fog factor before clamping:
// it is linear in distance, so interpolated across a long triangle it stays right,
// and the clamp per pixel puts the fog's start and end exactly where they belong.
inline const char* kMeshVertexBody = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmission;
uniform mat4 uViewProj;
uniform vec3 uEye;
uniform int uFog;
uniform vec2 uFogRange;
uniform vec3 uFogColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
#ifdef FLAT
#define SHADE flat
#else
#define SHADE
#endif
#ifdef TEXTURED
out vec2 vUv;
SHADE out vec4 vColor;   // what the texture is multiplied by
SHADE out vec3 vAdd;     // added after: specular and emission
#else
SHADE out vec4 vColor;   // the lit colour
#endif
out float vFog;          // 1 clear, 0 all fog; unclamped
#ifdef SHADOW
uniform mat4 uShadowMatrix;  // world to the shadow map's clip space
out vec3 vShadow;            // where this point falls in the shadow map, 0..1
#endif
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
#ifdef SHADOW
    vShadow = (uShadowMatrix * w).xyz * 0.5 + 0.5;
#endif
    vec3 light = vec3(1.0);
#ifdef LIT
    // Scene objects are scaled evenly or nearly so: the plain 3x3 serves for normals.
    vec3 n = normalize(mat3(m) * aNormal);
    vec3 L = -uLightDir;
    float d = max(dot(n, L), 0.0);
    vec3 H = normalize(L + normalize(uEye - w.xyz));
    float shine = pow(max(dot(n, H), 0.0), 24.0) * 0.3;
    light = uAmbient + d * uLightColor;
    vec3 specular = shine * uLightColor;
#else
    vec3 specular = vec3(0.0);
#endif
    float dist = length(w.xyz - uEye);
    vFog = uFog == 1 ? (uFogRange.y - dist) / max(uFogRange.y - uFogRange.x, 0.001) : 1.0;
#ifdef TEXTURED
    vUv = aUv;
    vColor = vec4(iColor.rgb * light, iColor.a);
    vAdd = specular + iEmission.rgb;
#else
    vColor = vec4(iColor.rgb * light + specular + iEmission.rgb, iColor.a);
#endif
    gl_Position = uViewProj * w;
}
)";

// The darkened border of the screen effects, worked into every fragment of the world
// as it is drawn instead of a pass of its own over the whole screen: on a software
// renderer a full-screen pass costs as much as the rest of the frame. uVigColor is
// the vignette's colour for opaque and alpha-blended drawing and black for additive
// drawing, so that every way of blending ends as picture x (1 - v) + colour x v.
inline const char* kVignetteFragment = R"(
uniform vec4 uVig;       // the pixel's distance from the middle: xy * uVig.xy + uVig.zw
uniform vec4 uVigColor;  // rgb: the colour it darkens to; a: its strength
vec3 Vignette(vec3 c) {
#ifndef VIGNETTE
    return c;  // a software renderer pays for a branch's both sides: off is its own variant
#else
    vec2 d = gl_FragCoord.xy * uVig.xy + uVig.zw;
    return mix(c, uVigColor.rgb, smoothstep(0.35, 0.85, length(d)) * uVigColor.a);
#endif
}
)";

inline const char* kMeshFragmentBody = R"(
#ifdef FLAT
#define SHADE flat
#else
#define SHADE
#endif
#ifdef TEXTURED
in vec2 vUv;
SHADE in vec4 vColor;
SHADE in vec3 vAdd;
uniform sampler2D uTex;
#else
SHADE in vec4 vColor;
#endif
in float vFog;
uniform vec3 uFogColor;
#ifdef SHADOW
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
// The share of light that reaches this point, from a filtered depth comparison (the
// four nearest texels); in full shadow a surface keeps 55% of its light.
float Lit() { return mix(0.55, 1.0, texture(uShadowMap, vec3(vShadow.xy, vShadow.z - 0.002))); }
#else
float Lit() { return 1.0; }
#endif
out vec4 oColor;
void main() {
    float fog = clamp(vFog, 0.0, 1.0);
#ifdef TEXTURED
    vec4 t = texture(uTex, vUv) * vColor;
    oColor = vec4(Vignette(mix(uFogColor, (t.rgb + vAdd) * Lit(), fog)), t.a);
#else
    oColor = vec4(Vignette(mix(uFogColor, vColor.rgb * Lit(), fog)), vColor.a);
#endif
}
)";

// Trails and the sky's colour bands: TEXTURED samples the picture, without it the
// vertex colour alone. A texture read is the dearest thing a software rasterizer does
// per pixel, so nothing reads a plain white picture.
inline const char* kSpriteVertexBody = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
#ifdef TEXTURED
out vec2 vUv;
#endif
out vec4 vColor;
void main() {
#ifdef TEXTURED
    vUv = aUv;
#endif
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

inline const char* kSpriteFragmentBody = R"(
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTex;
#endif
in vec4 vColor;
out vec4 oColor;
void main() {
#ifdef TEXTURED
    vec4 c = texture(uTex, vUv) * vColor;
#else
    vec4 c = vColor;
#endif
    oColor = vec4(Vignette(c.rgb), c.a);
}
)";

// Particles as points: one vertex each, which a software rasterizer sets up far
// faster than a quad of two triangles. TEXTURED samples the picture; without it each
// point is a soft round dot.
inline const char* kPointVertexBody = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in float aSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform float uPointScale;  // pixels per world unit at a view depth of 1
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
    gl_PointSize = max(aSize * uPointScale / max(gl_Position.w, 1e-4), 1.0);
}
)";

inline const char* kPointFragmentBody = R"(
in vec4 vColor;
#ifdef TEXTURED
uniform sampler2D uTex;
#endif
out vec4 oColor;
void main() {
    vec2 uv = vec2(gl_PointCoord.x, 1.0 - gl_PointCoord.y);  // v up, as on a quad
#ifdef TEXTURED
    vec4 c = texture(uTex, uv) * vColor;
    oColor = vec4(Vignette(c.rgb), c.a);
#else
    float r = length(uv * 2.0 - 1.0);
    oColor = vec4(Vignette(vColor.rgb), vColor.a * (1.0 - smoothstep(0.2, 1.0, r)));
#endif
}
)";

// The shadow map's pass: the casters' depth as the light sees them, nothing else.
inline const char* kShadowDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0); }
)";

inline const char* kShadowDepthFragment = R"(#version 330 core
void main() {}
)";

// One triangle that covers the screen; uv 0..1 over the visible part. It lies on the
// far plane, so a background drawn with it after the opaque meshes shows only where
// nothing else was drawn; the screen effects draw it with the depth test off.
inline const char* kFullscreenVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

inline const char* kBackgroundFragmentBody = R"(
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vec4(Vignette(texture(uTex, vUv).rgb), 1.0); }
)";

// Bright parts of a quarter-size copy of the picture.
// The glow in one pass: the bright parts of a quarter-size copy of the picture,
// blurred while it is shrunk to an eighth. Sixteen bilinear taps, each the mean of
// 2 x 2 source texels, cover 8 x 8 of them around the output texel, weighted by a
// Gaussian of sigma 2 source texels (the weight of the outer taps is exp(-6 / 8)).
// One pass instead of three matters on a software renderer, where every change of
// target waits for the picture so far.
inline const char* kGlowFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
uniform vec2 uTexel;  // one source texel in uv
uniform float uThreshold;
out vec4 oColor;
vec3 Bright(vec2 uv) {
    vec3 c = texture(uTex, uv).rgb;
    float b = max(c.r, max(c.g, c.b));
    float knee = max(b - uThreshold, 0.0);
    return c * (knee / max(b, 1e-4));
}
void main() {
    const float offs[4] = float[4](-2.5, -0.5, 0.5, 2.5);
    const float w[4] = float[4](0.4723665527, 1.0, 1.0, 0.4723665527);
    vec3 c = vec3(0.0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            c += Bright(vUv + vec2(offs[x], offs[y]) * uTexel) * (w[x] * w[y]);
    oColor = vec4(c / 8.6988353, 1.0);  // (2 + 2 x 0.47237)^2
}
)";

// The glow added over the finished picture, only on the screen's tiles where there is
// any (positions in clip space, listed by the renderer from the glow's own pixels).
inline const char* kTileVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
out vec2 vUv;
void main() {
    vUv = aPos.xy * 0.5 + 0.5;
    gl_Position = vec4(aPos.xy, 0.0, 1.0);
}
)";

inline const char* kCompositeFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uBloom;
uniform float uBloomIntensity;
out vec4 oColor;
void main() { oColor = vec4(texture(uBloom, vUv).rgb * uBloomIntensity, 1.0); }
)";

inline const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
uniform float uDepth;  // 1: behind the world (on the far plane), 0: over it
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, uDepth, 1.0);
}
)";

inline const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vUv) * vColor; }
)";

// Interface commands without a picture: the vertex colour alone, no texture read.
inline const char* kUiPlainFragment = R"(#version 330 core
in vec4 vColor;
out vec4 oColor;
void main() { oColor = vColor; }
)";

}  // namespace engine::gl::shaders
