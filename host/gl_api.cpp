// Looks up every entry point of the list and checks the context's version.
#include "host/gl_api.h"

GlApi gl = {};

bool gl_load_api(void* (*lookup)(const char* name)) {
    bool complete = true;
#define TESSERA_GL_LOAD(name, upper)                                          \
    gl.name = reinterpret_cast<PFNGL##upper##PROC>(lookup("gl" #name)); \
    if (!gl.name) complete = false;
    TESSERA_GL_FUNCTIONS(TESSERA_GL_LOAD)
#undef TESSERA_GL_LOAD
    if (!complete) return false;
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 3 || (major == 3 && minor >= 3);
}
