/*
 * Installs the launcher's operations, then hands control to the desktop host.
 */
#include "host/desktop_main.h"
#include "launcher/launcher.h"
#include "title/title_info.h"

int main(int argc, char** argv) {
    host_set_launcher_ops(launcher_host_ops());
    return tessera_desktop_main(&g_title, argc, argv);
}
