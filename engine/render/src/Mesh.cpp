#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Mesh::MarkChanged() {
    ++version_;
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    Bounds b{vertices[0].position, vertices[0].position};
    for (const Vertex& v : vertices) {
        b.min = {std::min(b.min.x, v.position.x), std::min(b.min.y, v.position.y), std::min(b.min.z, v.position.z)};
        b.max = {std::max(b.max.x, v.position.x), std::max(b.max.y, v.position.y), std::max(b.max.z, v.position.z)};
    }
    bounds_ = b;
}

uint32_t Mesh::AddVertex(Vec3 p, Vec3 n, Vec2 uv) {
    vertices.push_back({p, n, uv});
    return uint32_t(vertices.size() - 1);
}

void Mesh::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    // Orient by the vertex normals, so builders need not track winding by hand.
    Vec3 pa = vertices[a].position, pb = vertices[b].position, pc = vertices[c].position;
    Vec3 face = Vec3::Cross(pb - pa, pc - pa);
    Vec3 n = vertices[a].normal + vertices[b].normal + vertices[c].normal;
    if (Vec3::Dot(face, n) < 0) std::swap(b, c);
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
}

void Mesh::MakeFlat() {
    std::vector<Vertex> out;
    std::vector<uint32_t> idx;
    std::vector<bool> usedAsLast;
    // Copies of each distinct position, so corners can share them.
    std::vector<std::vector<uint32_t>> copies;
    std::vector<Vec3> positions;
    auto positionId = [&](Vec3 p) {
        for (size_t i = 0; i < positions.size(); ++i)
            if ((positions[i] - p).SqrLength() < 1e-12f) return i;
        positions.push_back(p);
        copies.emplace_back();
        return positions.size() - 1;
    };
    auto newCopy = [&](size_t pid, const Vertex& v) {
        out.push_back(v);
        usedAsLast.push_back(false);
        copies[pid].push_back(uint32_t(out.size() - 1));
        return uint32_t(out.size() - 1);
    };
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        Vertex v[3] = {vertices[indices[t]], vertices[indices[t + 1]], vertices[indices[t + 2]]};
        Vec3 n = Vec3::Cross(v[1].position - v[0].position, v[2].position - v[0].position).Normalized();
        size_t pid[3];
        for (int k = 0; k < 3; ++k) {
            pid[k] = positionId(v[k].position);
            if (copies[pid[k]].empty()) newCopy(pid[k], v[k]);
        }
        // Pick a corner with a copy not yet leading another face; else make one.
        int lead = -1;
        uint32_t leadId = 0;
        for (int k = 0; k < 3 && lead < 0; ++k)
            for (uint32_t c : copies[pid[k]])
                if (!usedAsLast[c]) {
                    lead = k;
                    leadId = c;
                    break;
                }
        if (lead < 0) {
            lead = 0;
            leadId = newCopy(pid[0], v[0]);
        }
        usedAsLast[leadId] = true;
        out[leadId].normal = n;
        // Rotate the corners so the leading one comes last; the winding is kept.
        int k1 = (lead + 1) % 3, k2 = (lead + 2) % 3;
        // The other two corners only give positions: any copy will do.
        idx.push_back(copies[pid[k1]].front());
        idx.push_back(copies[pid[k2]].front());
        idx.push_back(leadId);
    }
    vertices = std::move(out);
    indices = std::move(idx);
    flatShaded = true;
}

namespace meshes {
namespace {

std::shared_ptr<Mesh> Finish(std::shared_ptr<Mesh> m, const char* name) {
    m->name = name;
    m->MarkChanged();
    return m;
}

// One face with its own three vertices, its normal starting as "away from centre" so
// AddTriangle orients it outward.
void AddOutwardFace(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 centre) {
    Vec3 out = ((a + b + c) / 3.0f - centre).Normalized();
    uint32_t ia = m.AddVertex(a, out, {0, 0});
    uint32_t ib = m.AddVertex(b, out, {1, 0});
    uint32_t ic = m.AddVertex(c, out, {0.5f, 1});
    m.AddTriangle(ia, ib, ic);
}

// A closed solid from a point list and triangles given by index, with flat shading.
// Normals start as "away from the centre" so AddTriangle orients each face outward.
std::shared_ptr<Mesh> Solid(const std::vector<Vec3>& points, const std::vector<int>& tris, Vec3 centre,
                            const char* name) {
    auto m = std::make_shared<Mesh>();
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        AddOutwardFace(*m, points[tris[i]], points[tris[i + 1]], points[tris[i + 2]], centre);
    m->MakeFlat();
    return Finish(m, name);
}

}  // namespace

std::shared_ptr<Mesh> Sphere(float radius, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    auto m = std::make_shared<Mesh>();
    for (int r = 0; r <= rings; ++r) {
        float v = float(r) / rings;
        float phi = v * kPi;  // 0 at the top
        for (int s = 0; s <= segments; ++s) {
            float u = float(s) / segments;
            float theta = u * 2 * kPi;
            Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            m->AddVertex(n * radius, n, {u, 1 - v});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
            if (r != 0) m->AddTriangle(a, b, c);
            if (r != rings - 1) m->AddTriangle(b, d, c);
        }
    return Finish(m, "Sphere");
}

std::shared_ptr<Mesh> Box(Vec3 size) {
    auto m = std::make_shared<Mesh>();
    Vec3 h = size * 0.5f;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // Two axes across the face.
        Vec3 u = std::fabs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        Vec3 v = Vec3::Cross(n, u);
        Vec3 c = Vec3::Scale(n, h);
        Vec3 hu = Vec3::Scale(u, h), hv = Vec3::Scale(v, h);
        uint32_t a = m->AddVertex(c - hu - hv, n, {0, 0});
        uint32_t b = m->AddVertex(c + hu - hv, n, {1, 0});
        uint32_t cc = m->AddVertex(c + hu + hv, n, {1, 1});
        uint32_t d = m->AddVertex(c - hu + hv, n, {0, 1});
        m->AddTriangle(a, b, cc);
        m->AddTriangle(a, cc, d);
    }
    return Finish(m, "Box");
}

std::shared_ptr<Mesh> LaneStrip(float length, float width, float segment) {
    // Cut along its length: the fog's distance is interpolated between vertices, and
    // across one triangle hundreds of units long it would bend the fog's start.
    auto m = std::make_shared<Mesh>();
    Vec3 up{0, 1, 0};
    float hw = width * 0.5f;
    int n = std::max(1, int(std::ceil(length / std::max(0.01f, segment))));
    float repeat = width > 0 ? length / width : 1;
    for (int i = 0; i <= n; ++i) {
        float x = length * i / n, u = repeat * i / n;
        m->AddVertex({x, 0, -hw}, up, {u, 0});
        m->AddVertex({x, 0, hw}, up, {u, 1});
    }
    for (int i = 0; i < n; ++i) {
        uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
        m->AddTriangle(a, c, d);
        m->AddTriangle(a, d, b);
    }
    return Finish(m, "LaneStrip");
}

std::shared_ptr<Mesh> CorridorLine(float length, float thickness, float segment) {
    // A square bar along +x, cut along its length for the same reason as the lanes.
    auto m = std::make_shared<Mesh>();
    float h = thickness * 0.5f;
    int n = std::max(1, int(std::ceil(length / std::max(0.01f, segment))));
    // Top and both sides; the underside rests on the lane and is never seen.
    const Vec3 normals[3] = {{0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
    const Vec2 corners[3][2] = {{{-h, h}, {h, h}}, {{h, h}, {h, -h}}, {{-h, -h}, {-h, h}}};
    for (int f = 0; f < 3; ++f) {
        uint32_t base = uint32_t(m->vertices.size());
        for (int i = 0; i <= n; ++i) {
            float x = length * i / n;
            // corners hold (z, y) pairs around the bar
            m->AddVertex({x, corners[f][0].y, corners[f][0].x}, normals[f], {float(i) / n, 0});
            m->AddVertex({x, corners[f][1].y, corners[f][1].x}, normals[f], {float(i) / n, 1});
        }
        for (int i = 0; i < n; ++i) {
            uint32_t a = base + 2 * i, b = a + 1, c = a + 2, d = a + 3;
            m->AddTriangle(a, c, d);
            m->AddTriangle(a, d, b);
        }
    }
    for (float x : {0.0f, length}) {  // end caps
        Vec3 nrm{x == 0 ? -1.0f : 1.0f, 0, 0};
        uint32_t a = m->AddVertex({x, -h, -h}, nrm, {0, 0}), b = m->AddVertex({x, -h, h}, nrm, {1, 0}),
                 c = m->AddVertex({x, h, h}, nrm, {1, 1}), d = m->AddVertex({x, h, -h}, nrm, {0, 1});
        m->AddTriangle(a, b, c);
        m->AddTriangle(a, c, d);
    }
    return Finish(m, "CorridorLine");
}

std::shared_ptr<Mesh> Spikes(int count, float width, float height) {
    count = std::max(1, count);
    std::vector<Vec3> pts;
    std::vector<int> tris;
    float span = count * width;
    for (int i = 0; i < count; ++i) {
        float z = -span * 0.5f + width * (i + 0.5f);
        float h = width * 0.5f;
        int base = int(pts.size());
        pts.push_back({-h, 0, z - h});
        pts.push_back({h, 0, z - h});
        pts.push_back({h, 0, z + h});
        pts.push_back({-h, 0, z + h});
        pts.push_back({0, height, z});
        // Four sides; the base stands on the track and is never seen.
        for (int s = 0; s < 4; ++s) {
            tris.push_back(base + s);
            tris.push_back(base + (s + 1) % 4);
            tris.push_back(base + 4);
        }
    }
    // Each pyramid is oriented against its own centre, not the row's.
    auto m = std::make_shared<Mesh>();
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        int pyramid = tris[t] / 5;
        float z = -span * 0.5f + width * (pyramid + 0.5f);
        AddOutwardFace(*m, pts[tris[t]], pts[tris[t + 1]], pts[tris[t + 2]], {0, height * 0.25f, z});
    }
    m->MakeFlat();
    return Finish(m, "Spikes");
}

std::shared_ptr<Mesh> Quad(float size) {
    auto m = std::make_shared<Mesh>();
    float h = size * 0.5f;
    Vec3 n{0, 0, -1};
    uint32_t a = m->AddVertex({-h, -h, 0}, n, {0, 0});
    uint32_t b = m->AddVertex({h, -h, 0}, n, {1, 0});
    uint32_t c = m->AddVertex({h, h, 0}, n, {1, 1});
    uint32_t d = m->AddVertex({-h, h, 0}, n, {0, 1});
    m->AddTriangle(a, b, c);
    m->AddTriangle(a, c, d);
    return Finish(m, "Quad");
}

std::shared_ptr<Mesh> NoteGem() {
    std::vector<Vec3> p = {{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0}, {0, -0.5f, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}};
    std::vector<int> t = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    return Solid(p, t, {}, "NoteGem");
}

std::shared_ptr<Mesh> NoteStar() {
    std::vector<Vec3> p;
    std::vector<int> t;
    const float depth = 0.18f;
    // Ring of ten points in the xy plane, alternating outer and inner radius, front and back.
    for (int side = 0; side < 2; ++side) {
        float z = side == 0 ? -depth : depth;
        p.push_back({0, 0, z * 1.6f});  // centre, pushed out so faces bulge a little
        for (int i = 0; i < 10; ++i) {
            float a = kPi * 0.5f + i * kPi / 5;
            float r = (i % 2 == 0) ? 0.5f : 0.22f;
            p.push_back({std::cos(a) * r, std::sin(a) * r, z});
        }
    }
    for (int side = 0; side < 2; ++side) {
        int c = side * 11;
        for (int i = 0; i < 10; ++i) t.insert(t.end(), {c, c + 1 + i, c + 1 + (i + 1) % 10});
    }
    for (int i = 0; i < 10; ++i) {
        int a = 1 + i, b = 1 + (i + 1) % 10;
        t.insert(t.end(), {a, b, b + 11, a, b + 11, a + 11});
    }
    // Faces are oriented against the centre; the rim's side faces need their own
    // outward reference, which the mid-point of the edge gives.
    auto m = std::make_shared<Mesh>();
    for (size_t k = 0; k + 2 < t.size(); k += 3) {
        Vec3 a = p[t[k]], b = p[t[k + 1]], c = p[t[k + 2]];
        Vec3 mid = (a + b + c) / 3.0f;
        Vec3 out = k < 60 ? Vec3{0, 0, mid.z > 0 ? 1.0f : -1.0f} : Vec3{mid.x, mid.y, 0}.Normalized();
        uint32_t ia = m->AddVertex(a, out, {0, 0});
        uint32_t ib = m->AddVertex(b, out, {1, 0});
        uint32_t ic = m->AddVertex(c, out, {0.5f, 1});
        m->AddTriangle(ia, ib, ic);
    }
    m->MakeFlat();
    return Finish(m, "NoteStar");
}

std::shared_ptr<Mesh> NoteCrystal() {
    std::vector<Vec3> p;
    std::vector<int> t;
    p.push_back({0, 0.65f, 0});
    p.push_back({0, -0.65f, 0});
    for (int i = 0; i < 6; ++i) {
        float a = i * kPi / 3;
        p.push_back({std::cos(a) * 0.35f, 0, std::sin(a) * 0.35f});
    }
    for (int i = 0; i < 6; ++i) {
        int a = 2 + i, b = 2 + (i + 1) % 6;
        t.insert(t.end(), {0, a, b, 1, b, a});
    }
    return Solid(p, t, {}, "NoteCrystal");
}

std::shared_ptr<Mesh> NoteRing() {
    auto m = std::make_shared<Mesh>();
    const int major = 8, minor = 4;  // faceted like the other shapes, and cheap by the hundred
    const float R = 0.36f, r = 0.14f;
    for (int i = 0; i <= major; ++i) {
        float u = float(i) / major, a = u * 2 * kPi;
        Vec3 centre{std::cos(a) * R, std::sin(a) * R, 0};
        for (int j = 0; j <= minor; ++j) {
            float v = float(j) / minor, b = v * 2 * kPi;
            Vec3 n = Vec3{std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
            m->AddVertex(centre + n * r, n, {u, v});
        }
    }
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            uint32_t a = i * (minor + 1) + j, b = a + 1, c = a + minor + 1, d = c + 1;
            m->AddTriangle(a, b, c);
            m->AddTriangle(b, d, c);
        }
    m->MakeFlat();  // faceted like the other shapes
    return Finish(m, "NoteRing");
}

std::shared_ptr<Mesh> NoteCube() {
    // A cube with its eight corners cut: six octagons and eight triangles.
    const float h = 0.4f, c = 0.14f;
    std::vector<Vec3> p;
    std::vector<int> t;
    auto corner = [&](float sx, float sy, float sz) {
        int base = int(p.size());
        p.push_back({sx * (h - c), sy * h, sz * h});
        p.push_back({sx * h, sy * (h - c), sz * h});
        p.push_back({sx * h, sy * h, sz * (h - c)});
        t.insert(t.end(), {base, base + 1, base + 2});
        return base;
    };
    int idx[2][2][2];
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z) idx[x][y][z] = corner(x ? 1.f : -1.f, y ? 1.f : -1.f, z ? 1.f : -1.f);
    // Each face is a fan over the corner points that lie on it.
    auto face = [&](int axis, int sign) {
        std::vector<int> ring;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                int x = axis == 0 ? sign : a, y = axis == 1 ? sign : (axis == 0 ? a : b), z = axis == 2 ? sign : b;
                int base = idx[x][y][z];
                for (int k = 0; k < 3; ++k) {
                    const Vec3& q = p[base + k];
                    float coord = axis == 0 ? q.x : (axis == 1 ? q.y : q.z);
                    if (std::fabs(std::fabs(coord) - h) < 1e-5f) ring.push_back(base + k);
                }
            }
        // Sort the ring by angle around the face's axis.
        auto ang = [&](int i) {
            const Vec3& q = p[i];
            float u = axis == 0 ? q.y : q.x, v = axis == 2 ? q.y : q.z;
            return std::atan2(v, u);
        };
        std::sort(ring.begin(), ring.end(), [&](int a, int b) { return ang(a) < ang(b); });
        for (size_t k = 1; k + 1 < ring.size(); ++k) t.insert(t.end(), {ring[0], ring[k], ring[k + 1]});
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int s = 0; s < 2; ++s) face(axis, s);
    return Solid(p, t, {}, "NoteCube");
}

std::vector<std::shared_ptr<Mesh>> NoteShapes() {
    return {NoteGem(), NoteStar(), NoteCrystal(), NoteRing(), NoteCube()};
}

}  // namespace meshes
}  // namespace engine
