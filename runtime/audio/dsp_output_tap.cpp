/*
 * Empties the block before any check, so a failed write loses frames but dsp_tap_put cannot
 * overrun it.
 */
#include "runtime/audio/dsp_output_tap.h"

#include <cerrno>

bool dsp_tap_write(DspOutputTap* tap) {
    const uint32_t n = tap->count;
    tap->count = 0;
    if (tap->error) return false;
    if (n == 0) return true;
    errno = 0;
    if (fwrite(tap->bytes, 4, n, tap->file) != n) tap->error = errno ? errno : EIO;
    return !tap->error;
}
