// The launcher's write of config.ini in a process of its own, for the
// cases that stop it just before its rename or slow its syncs through the
// disk faults library. Arguments: the file and the volume the page sets.
#include <cstdio>
#include <cstdlib>

#include "host/config_settings.h"
#include "host/host_config.h"
#include "launcher/launcher_config.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s CONFIG VOLUME\n", argv[0]);
        return 2;
    }
    HostConfig defaults;
    config_settings_set_defaults(&defaults);
    LauncherPageConfig page;
    launcher_page_config_from(defaults, &page);
    page.volume = atoi(argv[2]);
    launcher_write_config(argv[1], page, nullptr, kLauncherSetVolume);
    return config_failed_writes() ? 1 : 0;
}
