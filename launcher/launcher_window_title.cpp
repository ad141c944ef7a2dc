// The launcher window's title on X11 as every window manager reads it:
// SDL leaves it garbled or unset where the locale is not a UTF-8 one.
#include "launcher/launcher_window_title.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <string>

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// WM_NAME is Latin-1: each character beyond it becomes one the old name
// can hold ("—" a hyphen, the rest a question mark).
std::string latin1_name(const char* utf8) {
    std::string out;
    for (const unsigned char* p = (const unsigned char*)utf8; *p;) {
        uint32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= 0x3F >> extra;
        p++;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; i++, p++) c = c << 6 | (*p & 0x3F);
        if (c <= 0xFF) out += (char)c;
        else out += c == 0x2013 || c == 0x2014 ? '-' : '?';
    }
    return out;
}

}  // namespace

void launcher_set_window_title(SDL_Window* window, const char* title) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !title || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* x = info.info.x11.display;
    Window w = info.info.x11.window;
    Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    XChangeProperty(x, w, XInternAtom(x, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    (const unsigned char*)title, (int)std::strlen(title));
    std::string old = latin1_name(title);
    XChangeProperty(x, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace, (const unsigned char*)old.data(),
                    (int)old.size());
    XFlush(x);
}
