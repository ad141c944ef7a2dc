// The host's entry: start-up, main loop and shutdown for one title.
#pragma once

struct TitleDescriptor;

int tessera_desktop_main(const TitleDescriptor* descriptor, int argc, char** argv);
