// engine/gl on WebGL 2: the renderer's desktop OpenGL 3.3 names, seen through OpenGL
// ES 3.0 (which the browser's WebGL 2 is), in place of libepoxy's header. The web
// build puts this folder in front of the system's, so the renderer's sources are the
// desktop's, unchanged. What ES 3.0 lacks:
//   - "#version 330 core" shaders: the source is given "#version 300 es" and default
//     precisions instead (highp: the fog and the shadow map's depths need the range),
//     as it is handed to the compiler;
//   - a border colour for the shadow map: edge clamping instead, so a point outside the
//     map reads the map's nearest edge texel rather than full light;
//   - glDrawBuffer for one buffer: glDrawBuffers with one;
//   - point sizes switched on: they always are; the switch is ignored.
#pragma once
#include <GLES3/gl3.h>

#include <cstring>
#include <string>

#ifndef GL_CLAMP_TO_BORDER
#define GL_CLAMP_TO_BORDER GL_CLAMP_TO_EDGE
#endif
#ifndef GL_TEXTURE_BORDER_COLOR
#define GL_TEXTURE_BORDER_COLOR 0x1004
#endif
#ifndef GL_PROGRAM_POINT_SIZE
#define GL_PROGRAM_POINT_SIZE 0x8642
#endif

namespace engine::gl::webgl {

inline void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* sources, const GLint* lengths) {
    static const char kDesktop[] = "#version 330 core";
    static const char kEs[] =
        "#version 300 es\n"
        "precision highp float;\n"
        "precision highp int;\n"
        "precision highp sampler2D;\n"
        "precision highp sampler2DShadow;\n";
    std::string all;
    for (GLsizei i = 0; i < count; ++i)
        all.append(sources[i],
                   lengths && lengths[i] >= 0 ? static_cast<std::size_t>(lengths[i]) : std::strlen(sources[i]));
    if (all.compare(0, sizeof kDesktop - 1, kDesktop) == 0) {
        std::size_t lineEnd = all.find('\n');
        all.replace(0, lineEnd == std::string::npos ? all.size() : lineEnd + 1, kEs);
    }
    const GLchar* text = all.c_str();
    ::glShaderSource(shader, 1, &text, nullptr);
}

inline void TexParameterfv(GLenum target, GLenum name, const GLfloat* values) {
    if (name == GL_TEXTURE_BORDER_COLOR) return;
    ::glTexParameterfv(target, name, values);
}

inline void DrawBuffer(GLenum buffer) { ::glDrawBuffers(1, &buffer); }

inline void Enable(GLenum cap) {
    if (cap != GL_PROGRAM_POINT_SIZE) ::glEnable(cap);
}

// The context's version as libepoxy gives it (major * 10 + minor): WebGL 2 is ES 3.0.
inline int Version() { return 30; }

}  // namespace engine::gl::webgl

#define glShaderSource engine::gl::webgl::ShaderSource
#define glTexParameterfv engine::gl::webgl::TexParameterfv
#define glDrawBuffer engine::gl::webgl::DrawBuffer
#define glEnable engine::gl::webgl::Enable
#define epoxy_gl_version engine::gl::webgl::Version
