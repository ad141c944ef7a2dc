// The OpenGL 3.3 core entry points the video backend and the shader presets
// use, looked up at run time from the current context (no loader library).
#pragma once
#include <GL/glcorearb.h>

// X(name without the "gl" prefix, the upper-case name of its PFNGL...PROC type)
#define TESSERA_GL_FUNCTIONS(X)                                   \
    X(ActiveTexture, ACTIVETEXTURE)                               \
    X(AttachShader, ATTACHSHADER)                                 \
    X(BindBuffer, BINDBUFFER)                                     \
    X(BindFramebuffer, BINDFRAMEBUFFER)                           \
    X(BindTexture, BINDTEXTURE)                                   \
    X(BindVertexArray, BINDVERTEXARRAY)                           \
    X(BlendFunc, BLENDFUNC)                                       \
    X(BufferData, BUFFERDATA)                                     \
    X(CheckFramebufferStatus, CHECKFRAMEBUFFERSTATUS)             \
    X(Clear, CLEAR)                                               \
    X(ClearColor, CLEARCOLOR)                                     \
    X(CompileShader, COMPILESHADER)                               \
    X(CreateProgram, CREATEPROGRAM)                               \
    X(CreateShader, CREATESHADER)                                 \
    X(DeleteBuffers, DELETEBUFFERS)                               \
    X(DeleteFramebuffers, DELETEFRAMEBUFFERS)                     \
    X(DeleteProgram, DELETEPROGRAM)                               \
    X(DeleteShader, DELETESHADER)                                 \
    X(DeleteTextures, DELETETEXTURES)                             \
    X(DeleteVertexArrays, DELETEVERTEXARRAYS)                     \
    X(Disable, DISABLE)                                           \
    X(DisableVertexAttribArray, DISABLEVERTEXATTRIBARRAY)         \
    X(DrawArrays, DRAWARRAYS)                                     \
    X(Enable, ENABLE)                                             \
    X(EnableVertexAttribArray, ENABLEVERTEXATTRIBARRAY)           \
    X(FramebufferTexture2D, FRAMEBUFFERTEXTURE2D)                 \
    X(GenBuffers, GENBUFFERS)                                     \
    X(GenFramebuffers, GENFRAMEBUFFERS)                           \
    X(GenTextures, GENTEXTURES)                                   \
    X(GenVertexArrays, GENVERTEXARRAYS)                           \
    X(GenerateMipmap, GENERATEMIPMAP)                             \
    X(GetAttribLocation, GETATTRIBLOCATION)                       \
    X(GetIntegerv, GETINTEGERV)                                   \
    X(GetProgramInfoLog, GETPROGRAMINFOLOG)                       \
    X(GetProgramiv, GETPROGRAMIV)                                 \
    X(GetShaderInfoLog, GETSHADERINFOLOG)                         \
    X(GetShaderiv, GETSHADERIV)                                   \
    X(GetUniformLocation, GETUNIFORMLOCATION)                     \
    X(LinkProgram, LINKPROGRAM)                                   \
    X(PixelStorei, PIXELSTOREI)                                   \
    X(ReadPixels, READPIXELS)                                     \
    X(ShaderSource, SHADERSOURCE)                                 \
    X(TexImage2D, TEXIMAGE2D)                                     \
    X(TexParameteri, TEXPARAMETERI)                               \
    X(TexSubImage2D, TEXSUBIMAGE2D)                               \
    X(Uniform1f, UNIFORM1F)                                       \
    X(Uniform1i, UNIFORM1I)                                       \
    X(Uniform2f, UNIFORM2F)                                       \
    X(Uniform4f, UNIFORM4F)                                       \
    X(UniformMatrix4fv, UNIFORMMATRIX4FV)                         \
    X(UseProgram, USEPROGRAM)                                     \
    X(VertexAttribPointer, VERTEXATTRIBPOINTER)                   \
    X(Viewport, VIEWPORT)

// One function pointer for each entry of the list, named without the prefix, so a call reads
// gl.Clear(...) where plain OpenGL has glClear(...). gl_load_api expands the same list to fill the
// members, so a new entry point is added in the list alone and gets both its member and its
// lookup. It also becomes required: a driver that lacks it makes the whole load fail.
struct GlApi {
// Pastes the two names into a declaration: X(Clear, CLEAR) becomes PFNGLCLEARPROC Clear. The list
// carries the upper-case spelling because the preprocessor cannot change case, and a spelling that
// matches no type in glcorearb.h stops the build here.
#define TESSERA_GL_MEMBER(name, upper) PFNGL##upper##PROC name;
    TESSERA_GL_FUNCTIONS(TESSERA_GL_MEMBER)
#undef TESSERA_GL_MEMBER
};
// The one table shared by all who include this header. It starts with null pointers, so nothing
// may be called through it before gl_load_api has returned true with a context current. After
// false it can be partly filled: the lookup goes on past a missing name, leaving that member null
// and the others set, and a context that is too old leaves all of them set. The result of the
// load, not a test of single members, therefore tells whether the table can be used.
extern GlApi gl;

// Fills `gl` through lookup (SDL_GL_GetProcAddress); false when an entry
// point is missing or the current context is older than 3.3.
bool gl_load_api(void* (*lookup)(const char* name));
