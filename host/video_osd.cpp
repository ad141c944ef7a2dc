// The on-screen display blended over an output frame; the divisor shrinks
// it for frames drawn at half the output size.
#include "host/osd.h"
#include "host/overlay_draw.h"
#include "host/video.h"

void video_draw_osd(uint32_t* pixels, int32_t pitch, int32_t w, int32_t h, int32_t divisor) {
    if (!pixels || divisor < 1) return;
    const uint32_t* image;
    int32_t iw, ih;
    if (osd_get_panel_image(&image, &iw, &ih) && iw > 0 && ih > 0)
        overlay_blit_scaled_alpha(pixels, pitch, w, h, image, iw, ih, 4 / divisor, 4 / divisor, iw / divisor,
                                  ih / divisor);
    if (osd_get_volume_image(&image, &iw, &ih) && iw > 0 && ih > 0)
        overlay_blit_scaled_alpha(pixels, pitch, w, h, image, iw, ih, w - 4 / divisor - iw / divisor,
                                  (h - ih / divisor) / 2, iw / divisor, ih / divisor);
}
