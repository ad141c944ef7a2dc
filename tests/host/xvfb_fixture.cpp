/*
 * Grabs a window's whole area at its current size and converts it; w and h stay untouched when the
 * attributes cannot be read.
 */
#include "tests/host/xvfb_fixture.h"

std::vector<uint32_t> x_window_pixels(Display* x, Window window, int* w, int* h) {
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(x, window, &attributes)) return {};
    *w = attributes.width;
    *h = attributes.height;
    XImage* image = XGetImage(x, window, 0, 0, (unsigned)*w, (unsigned)*h, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels;
    x_image_pixels(image, &pixels);
    XDestroyImage(image);
    return pixels;
}
