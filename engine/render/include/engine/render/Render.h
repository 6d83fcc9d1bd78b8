// engine/render: what the game draws, as data and components, with no OpenGL in it.
// Meshes made in code, materials with named properties ("baseMap", "baseColor"),
// textures with per-pixel access and PNG files, fonts and rich-text layout, interface
// draw lists, and the components a scene carries: MeshRenderer, Camera, Light,
// RenderSettings (ambient light and fog), Animator (triggered clips), ParticleSystem,
// TrailRenderer and PostProcessVolume. RenderFrame turns a scene into what a back end
// draws; engine/gl is that back end. Depends on engine/core and stb.
#pragma once
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/GraphicsTier.h"
#include "engine/render/Light.h"
#include "engine/render/Mat4.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Texture.h"
#include "engine/render/TrailRenderer.h"
#include "engine/render/UiDrawList.h"
