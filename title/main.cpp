#include "host/desktop_main.h"
#include "title/title_info.h"

int main(int argc, char** argv) { return tessera_desktop_main(&g_title, argc, argv); }
