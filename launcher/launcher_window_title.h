// The launcher window's title, set so that any window manager shows it.
#pragma once

struct SDL_Window;

// _NET_WM_NAME as UTF-8 and WM_NAME in Latin-1 on X11; nothing elsewhere.
void launcher_set_window_title(SDL_Window* window, const char* utf8_title);
