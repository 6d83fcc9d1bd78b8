// GPU copies of textures and meshes, shader programs. Internal to engine/gl.
#pragma once
#include <epoxy/gl.h>

#include <string>

#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace engine::gl {

// Each context gets a new generation; handles of an old one are never deleted into a
// new context (the old context took them with it).
void ContextStarted();
void ContextEnding();
uint64_t ContextGeneration();
bool ContextAlive();

// The texture's GL name, uploaded (again) when its pixels or settings changed.
GLuint TextureId(const Texture& texture);
// A 1 x 1 white texture, for untextured draws.
GLuint WhiteTexture();

struct GlMesh {
    GLuint vao = 0;
    GLsizei indexCount = 0;
    // Flat-shaded meshes index every vertex once, in order: they draw without the
    // index buffer, which a software rasterizer handles faster.
    bool sequential = false;
};
// The mesh's vertex array, with the instance attributes read from `instanceBuffer`.
const GlMesh& MeshArrays(const Mesh& mesh, GLuint instanceBuffer);

// Switches on attribute `index` of the bound vertex array: `count` values of `type` at
// `offset` in records of `stride` bytes of the bound array buffer (bytes as 0..1 when
// `normalized`).
inline void VertexAttribute(GLuint index, GLint count, GLenum type, bool normalized, size_t stride, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, type, normalized ? GL_TRUE : GL_FALSE, GLsizei(stride),
                          reinterpret_cast<void*>(offset));
}

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Logs the compiler's message and returns false on failure.
    bool Build(const char* name, const char* vertexSource, const char* fragmentSource);
    void Use() const { glUseProgram(id_); }
    GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
    uint64_t generation_ = 0;
};

// Off-screen colour target (with an optional depth buffer).
class RenderTarget {
public:
    ~RenderTarget();
    void Ensure(int width, int height, bool depth, GLenum colorFormat);
    void Release();
    GLuint framebuffer() const { return fbo_; }
    GLuint texture() const { return color_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    bool hasDepth_ = false;
    GLenum format_ = 0;
    uint64_t generation_ = 0;
};

// A depth picture alone (a shadow map), read back with depth comparison so a filtered
// read gives the share of its four nearest texels that are lit.
class DepthTarget {
public:
    ~DepthTarget();
    void Ensure(int size);
    void Release();
    GLuint framebuffer() const { return fbo_; }
    GLuint texture() const { return depth_; }
    int size() const { return size_; }

private:
    GLuint fbo_ = 0, depth_ = 0;
    int size_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace engine::gl
