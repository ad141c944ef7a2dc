// The demo title with an SPC player: its reset entry says on standard
// output what it was called with, so a test can follow the host's calls.
#include <cstdio>

#include "host/desktop_main.h"
#include "launcher/launcher.h"
#include "runtime/exec/spc_player.h"
#include "title/title_info.h"

namespace {

SpcPlayer g_player;

void reset_player(SpcPlayer* self, double value) {
    printf("spc player reset: %s, %.1f\n", self == &g_player ? "its object" : "another object", value);
    fflush(stdout);
}

SpcPlayer* make_player() {
    g_player.reset = reset_player;
    return &g_player;
}

}  // namespace

int main(int argc, char** argv) {
    TitleDescriptor title = g_title;
    title.spc_player_factory = make_player;
    host_set_launcher_ops(launcher_host_ops());
    return tessera_desktop_main(&title, argc, argv);
}
