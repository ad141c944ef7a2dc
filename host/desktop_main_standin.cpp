/*
 * Stands in for the host's entry: prints one message and returns 1.
 */
#include <cstdio>

#include "host/desktop_main.h"

int tessera_desktop_main(const TitleDescriptor*, int, char**) {
    fprintf(stderr, "tessera: the desktop host is not built yet\n");
    return 1;
}
