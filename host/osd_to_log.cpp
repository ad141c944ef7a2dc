// The on-screen display is not part of this build: the calls change
// nothing, and the commands a player uses say so once in the log.
#include "host/osd.h"

#include "runtime/common/host_log.h"

static void say_absent() {
    static bool said = false;
    if (!said) host_log("on-screen display is not available in this build");
    said = true;
}

void osd_show_volume(int32_t volume) { host_log("volume %d", volume); }
void osd_show_toast(const char* text, int32_t) {
    if (text && *text) host_log("osd: %s", text);
}
void osd_set_fps_visible(bool visible) {
    if (visible) say_absent();
}
void osd_toggle_fps() { say_absent(); }
void osd_fps_tick() {}
void osd_set_turbo(bool) {}
void osd_draw(uint32_t*, int32_t, int32_t, int32_t, int32_t) {}
