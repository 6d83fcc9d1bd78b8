/*
 * Keeps GPU copies of textures and meshes in slots hung on the objects themselves, and owns shader
 * programs and off-screen targets. TextureId and MeshArrays create a slot on first use and upload
 * again when the version it recorded no longer matches. Every owner also records the context
 * generation it was made in, and deletes its GL names only while that context is alive.
 * ContextStarted must therefore run before anything here is created, and ContextEnding before the
 * context goes.
 */
#include "GlResources.h"

#include <vector>

#include "engine/core/Log.h"

namespace engine::gl {

namespace {
uint64_t g_generation = 0;
bool g_alive = false;
GLuint g_white = 0;

// Besides the GL name, the slot holds the size and settings last applied, which TextureId compares
// with the texture to choose between a full upload, new sampling settings or nothing.
struct TextureSlot : GpuSlot {
    GLuint id = 0;
    uint64_t generation = 0;
    FilterMode filter = FilterMode::Bilinear;
    WrapMode wrap = WrapMode::Repeat;
    bool mipmaps = false;
    int width = 0, height = 0;
    ~TextureSlot() override {
        // GL reuses small numbers for names, so deleting a name left from an earlier context could
        // destroy an unrelated texture in the current one.
        if (id && g_alive && generation == g_generation) glDeleteTextures(1, &id);
    }
};

// Owns the vertex array and its two buffers. The instance buffer is only remembered for
// comparison; it belongs to the caller and is not deleted here.
struct MeshSlot : GpuSlot {
    GlMesh mesh;
    GLuint vbo = 0, ibo = 0;
    GLuint instanceBuffer = 0;
    uint64_t generation = 0;
    ~MeshSlot() override {
        if (g_alive && generation == g_generation) {
            if (mesh.vao) glDeleteVertexArrays(1, &mesh.vao);
            if (vbo) glDeleteBuffers(1, &vbo);
            if (ibo) glDeleteBuffers(1, &ibo);
        }
    }
};

// Leaves the texture bound on the active unit, as TextureId's upload does, so callers must not
// count on an earlier binding there.
void ApplySampling(GLuint id, const Texture& t) {
    glBindTexture(GL_TEXTURE_2D, id);
    GLint wrap = t.wrapMode == WrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    bool linear = t.filterMode == FilterMode::Bilinear;
    GLint minFilter =
        t.mipmaps ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : (linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
}

}  // namespace

// Raising the generation makes every existing slot stale at once. The white texture has no slot,
// so its name is forgotten by hand and it is made again on demand.
void ContextStarted() {
    ++g_generation;
    g_alive = true;
    g_white = 0;
}

void ContextEnding() { g_alive = false; }
uint64_t ContextGeneration() { return g_generation; }
bool ContextAlive() { return g_alive; }

GLuint WhiteTexture() {
    if (!g_white) {
        const uint8_t px[4] = {255, 255, 255, 255};
        glGenTextures(1, &g_white);
        glBindTexture(GL_TEXTURE_2D, g_white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        // GL's default minifying filter reads mipmaps, which this texture lacks; without this line
        // it would be incomplete and not sample as white.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return g_white;
}

// Needs a current context. A fresh slot has size 0 x 0, so a texture with any pixels takes the
// upload branch on its first call.
GLuint TextureId(const Texture& t) {
    auto* slot = static_cast<TextureSlot*>(t.gpu.get());
    if (!slot || slot->generation != g_generation) {
        auto fresh = std::make_unique<TextureSlot>();
        fresh->generation = g_generation;
        glGenTextures(1, &fresh->id);
        slot = fresh.get();
        // Replacing a stale slot runs its destructor, which skips the delete because the
        // generations differ.
        t.gpu.reset(std::move(fresh));
    }
    if (slot->uploadedVersion != t.version() || slot->width != t.width() || slot->height != t.height()) {
        glBindTexture(GL_TEXTURE_2D, slot->id);
        // Rows are read without padding, whatever alignment was set before: at 8, a row 3 pixels
        // wide (12 bytes) would be read as 16.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Same size and mipmap setting: the pixels are replaced in the existing storage. Otherwise
        // the storage is allocated anew.
        if (slot->width == t.width() && slot->height == t.height() && slot->mipmaps == t.mipmaps)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width(), t.height(), GL_RGBA, GL_UNSIGNED_BYTE, t.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
        // An upload fills level 0 only; the smaller levels would keep the old picture if they were
        // not rebuilt.
        if (t.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
        slot->uploadedVersion = t.version();
        slot->width = t.width();
        slot->height = t.height();
        ApplySampling(slot->id, t);
        slot->filter = t.filterMode;
        slot->wrap = t.wrapMode;
        slot->mipmaps = t.mipmaps;
    } else if (slot->filter != t.filterMode || slot->wrap != t.wrapMode) {
        // Only the filter or wrap mode changed, so the pixels stay on the GPU and are not sent
        // again.
        ApplySampling(slot->id, t);
        slot->filter = t.filterMode;
        slot->wrap = t.wrapMode;
    }
    return slot->id;
}

// The returned reference points into the mesh's slot, so it is good only until that slot is
// replaced or the mesh is gone.
const GlMesh& MeshArrays(const Mesh& m, GLuint instanceBuffer) {
    auto* slot = static_cast<MeshSlot*>(m.gpu.get());
    if (!slot || slot->generation != g_generation) {
        auto fresh = std::make_unique<MeshSlot>();
        fresh->generation = g_generation;
        glGenVertexArrays(1, &fresh->mesh.vao);
        glGenBuffers(1, &fresh->vbo);
        glGenBuffers(1, &fresh->ibo);
        slot = fresh.get();
        m.gpu.reset(std::move(fresh));
    }
    // The vertex array records which buffer its instance attributes read, so another instance
    // buffer needs the set-up again even for an unchanged mesh. New data in the same buffer does
    // not.
    if (slot->uploadedVersion != m.version() || slot->instanceBuffer != instanceBuffer) {
        glBindVertexArray(slot->mesh.vao);
        glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(Vertex)), m.vertices.data(),
                     GL_STATIC_DRAW);
        // The index buffer binding is stored in the bound vertex array, so this must come after
        // glBindVertexArray, and the array is unbound below before other code can change it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot->ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                     GL_STATIC_DRAW);
        VertexAttribute(0, 3, GL_FLOAT, false, sizeof(Vertex), offsetof(Vertex, position));
        VertexAttribute(1, 3, GL_FLOAT, false, sizeof(Vertex), offsetof(Vertex, normal));
        VertexAttribute(2, 2, GL_FLOAT, false, sizeof(Vertex), offsetof(Vertex, uv));
        // Per instance: model matrix (four columns), colour, emission.
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        // 24 floats make a 96-byte record, read as six vec4 attributes: i = 0 is attribute 3 at
        // byte 0, i = 5 is attribute 8 at byte 80.
        const size_t stride = sizeof(float) * 24;
        for (int i = 0; i < 6; ++i) {
            VertexAttribute(3 + i, 4, GL_FLOAT, false, stride, sizeof(float) * 4 * i);
            // Divisor 1 moves on once per instance instead of once per vertex.
            glVertexAttribDivisor(3 + i, 1);
        }
        glBindVertexArray(0);
        slot->mesh.indexCount = GLsizei(m.indices.size());
        // Six vertices with indices 0 to 5 are sequential; a quad of four vertices with 0, 1, 2,
        // 0, 2, 3 already fails on the count.
        bool sequential = m.indices.size() == m.vertices.size();
        for (size_t i = 0; sequential && i < m.indices.size(); ++i) sequential = m.indices[i] == i;
        slot->mesh.sequential = sequential;
        slot->uploadedVersion = m.version();
        slot->instanceBuffer = instanceBuffer;
    }
    return slot->mesh;
}

Program::~Program() {
    if (id_ && g_alive && generation_ == g_generation) glDeleteProgram(id_);
}

// The name serves only the log messages. id_ and generation_ are set after a successful link, so a
// failed build leaves them untouched.
bool Program::Build(const char* name, const char* vs, const char* fs) {
    auto compile = [&](GLenum type, const char* src) -> GLuint {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[2048];
            glGetShaderInfoLog(s, sizeof(buf), nullptr, buf);
            Log::Error(std::string("Shader \"") + name + "\" did not compile: " + buf);
            glDeleteShader(s);
            return 0;
        }
        return s;
    };
    // Both stages are compiled before either is checked, so one run logs the errors of both.
    GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked here; GL frees them when the program is deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetProgramInfoLog(p, sizeof(buf), nullptr, buf);
        Log::Error(std::string("Shader \"") + name + "\" did not link: " + buf);
        glDeleteProgram(p);
        return false;
    }
    id_ = p;
    generation_ = g_generation;
    return true;
}

RenderTarget::~RenderTarget() { Release(); }

// The fields are cleared even when the context is gone, so calling it twice is harmless and Ensure
// sees an empty target.
void RenderTarget::Release() {
    if (g_alive && generation_ == g_generation) {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (color_) glDeleteTextures(1, &color_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
    }
    fbo_ = color_ = depth_ = 0;
    width_ = height_ = 0;
}

// Cheap to call each frame: it returns at once while size, depth, format and context are the same.
// Otherwise the old target is dropped with its contents. Sizes below 1 become 1.
void RenderTarget::Ensure(int w, int h, bool depth, GLenum format) {
    w = std::max(1, w);
    h = std::max(1, h);
    if (fbo_ && generation_ == g_generation && w == width_ && h == height_ && depth == hasDepth_ && format == format_)
        return;
    Release();
    generation_ = g_generation;
    width_ = w;
    height_ = h;
    hasDepth_ = depth;
    format_ = format;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    // The null pointer allocates storage without filling it, so the contents are undefined until
    // something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, GL_RGBA, format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps filtered reads at one edge from mixing in the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    if (depth) {
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("An off-screen target of " + std::to_string(w) + " x " + std::to_string(h) + " could not be made");
    // After a rebuild the default framebuffer is bound, but the early return leaves the binding
    // alone, so callers bind the target themselves after Ensure.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

DepthTarget::~DepthTarget() { Release(); }

void DepthTarget::Release() {
    if (g_alive && generation_ == g_generation) {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (depth_) glDeleteTextures(1, &depth_);
    }
    fbo_ = depth_ = 0;
    size_ = 0;
}

void DepthTarget::Ensure(int size) {
    size = std::max(1, size);
    if (fbo_ && generation_ == g_generation && size == size_) return;
    Release();
    generation_ = g_generation;
    size_ = size;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenTextures(1, &depth_);
    glBindTexture(GL_TEXTURE_2D, depth_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float lit[4] = {1, 1, 1, 1};  // outside the map nothing is shadowed
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, lit);
    // A read returns the result of reference <= stored depth: 0.4 against a stored 0.5 gives 1
    // (lit), 0.6 gives 0. The border depth of 1 thus passes every reference up to 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
    // With no colour attachment, the draw and read buffers must be switched off or GL 3.3 may
    // report the framebuffer incomplete. The setting belongs to this framebuffer, so the default
    // one is unaffected.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("A shadow map of " + std::to_string(size) + " x " + std::to_string(size) + " could not be made");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace engine::gl
