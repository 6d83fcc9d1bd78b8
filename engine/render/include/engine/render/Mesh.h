// engine/render Mesh: a triangle list made in code (the game ships no model files).
// Winding: seen from outside, a triangle's vertices turn clockwise on screen, which
// in the left-handed world means Cross(b - a, c - a) points out of the surface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/GpuSlot.h"

namespace engine {

struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

struct Bounds {
    Vec3 min;
    Vec3 max;
    Vec3 Center() const { return (min + max) * 0.5f; }
    Vec3 Size() const { return max - min; }
};

class Mesh {
public:
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    // Call after editing the arrays so the back end uploads them again.
    void MarkChanged();
    uint64_t version() const { return version_; }
    const Bounds& bounds() const { return bounds_; }
    size_t TriangleCount() const { return indices.size() / 3; }

    // Adds a triangle, fixing its winding so it faces along `outward`.
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    uint32_t AddVertex(Vec3 p, Vec3 n, Vec2 uv);
    // Faceted look: each triangle is lit by its own face normal. Positions stay shared;
    // every triangle's last vertex (the one a flat-shaded draw takes its colour from)
    // is one of its own carrying the face normal, so the mesh needs about one vertex
    // per face instead of three.
    void MakeFlat();
    bool flatShaded = false;

    GpuSlotHolder gpu;

private:
    uint64_t version_ = 1;
    Bounds bounds_;
};

// Shapes of the game, centred on the origin unless said otherwise.
namespace meshes {
// UV sphere of the given radius (the ball; default diameter 1).
std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 20, int rings = 14);
// Axis-aligned box of the given size.
std::shared_ptr<Mesh> Box(Vec3 size = {1, 1, 1});
// A flat strip on the xz plane, facing +y, from x = 0 to `length`, `width` across z.
// The lane floors; uv.x runs 0..length / width so textures repeat along the lane.
// Cut every `segment` units: fog is handed from vertex to pixel as a distance, which
// is straight along a segment only while the segment is short beside its distance.
std::shared_ptr<Mesh> LaneStrip(float length, float width, float segment = 25.0f);
// A thin bar along +x from x = 0 to `length` (the corridor lines at the lane edges),
// cut like the lanes; its underside is left out (it rests on the track).
std::shared_ptr<Mesh> CorridorLine(float length, float thickness, float segment = 25.0f);
// `count` pyramids in a row along z standing on y = 0, each `width` wide and `height`
// tall (a spike obstacle spans one lane).
std::shared_ptr<Mesh> Spikes(int count = 3, float width = 0.6f, float height = 1.0f);
// A unit quad on the xy plane facing -z (towards a default camera).
std::shared_ptr<Mesh> Quad(float size = 1.0f);

// Note shapes, each about one unit across.
std::shared_ptr<Mesh> NoteGem();      // octahedron
std::shared_ptr<Mesh> NoteStar();     // five-pointed star prism
std::shared_ptr<Mesh> NoteCrystal();  // hexagonal bipyramid, taller than wide
std::shared_ptr<Mesh> NoteRing();     // torus
std::shared_ptr<Mesh> NoteCube();     // cube with bevelled corners
// All note shapes above, in that order: a ready mesh list for the notes.
std::vector<std::shared_ptr<Mesh>> NoteShapes();
}  // namespace meshes

}  // namespace engine
