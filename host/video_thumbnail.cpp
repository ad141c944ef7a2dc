// The game picture for a save-state thumbnail, composed by the title's
// hook into the caller's buffer.
#include "host/host_state.h"
#include "host/video.h"
#include "runtime/exec/title_descriptor.h"

bool video_capture_thumbnail_frame(uint32_t* pixels, int32_t capacity, int32_t* w, int32_t* h) {
    const TitleDescriptor* t = g_title_descriptor;
    FinishedFrame frame = snes_finished_frame();
    if (!t || !t->compose_hook || !pixels || frame.width < 1 || frame.height < 1 ||
        (int64_t)capacity < (int64_t)frame.width * frame.height)
        return false;
    if (!t->compose_hook(pixels, frame.width * 4, &frame, 1.0f)) return false;
    *w = frame.width;
    *h = frame.height;
    return true;
}
