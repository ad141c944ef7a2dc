#include "tests/host/xvfb_fixture.h"

#include <cstring>

std::vector<uint32_t> x_window_pixels(Display* x, Window window, int* w, int* h) {
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(x, window, &attributes)) return {};
    *w = attributes.width;
    *h = attributes.height;
    XImage* image = XGetImage(x, window, 0, 0, (unsigned)*w, (unsigned)*h, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels((size_t)*w * *h);
    for (int yy = 0; yy < *h; yy++)
        for (int xx = 0; xx < *w; xx++) pixels[(size_t)yy * *w + xx] = XGetPixel(image, xx, yy) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
}

static Window find_below(Display* x, Window at, const char* name) {
    char* own = nullptr;
    if (XFetchName(x, at, &own) && own) {
        bool same = !strcmp(own, name);
        XFree(own);
        if (same) return at;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, at, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; i++) found = find_below(x, children[i], name);
    if (children) XFree(children);
    return found;
}

Window x_find_window(Display* x, const char* name) { return find_below(x, DefaultRootWindow(x), name); }
