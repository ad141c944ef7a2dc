// The code-generation action's seams until the toolchain and generator
// land: the profile gets no operations, and since nothing records a
// relaunch path yet, a rebuild action ends the run with the reason.
#include "launcher/launcher.h"

#include <cstdio>

void codegen_attach_to_launcher(LauncherProfile*, const char*) {}

int codegen_relaunch_at_exit(const char*) {
    std::fprintf(stderr, "tessera-codegen: relaunch requested but no path\n");
    return 1;
}
