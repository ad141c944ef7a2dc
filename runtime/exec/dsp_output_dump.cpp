#include "runtime/exec/dsp_output_dump.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/audio/dsp.h"
#include "runtime/common/runtime_options.h"
#include "runtime/machine/snes_settings.h"

namespace {

struct DspOutputDump {
    bool checked;
    FILE* file;
    bool started;    // the ring's index is noted
    uint32_t index;  // the ring's write index when the last frame was dumped
};

DspOutputDump g_dump = {};
// One ring's worth of frames as the file holds them; static, so a frame's
// dump allocates nothing.
uint8_t g_bytes[DSP_RING_FRAMES * 4];

void stop(const char* why) {
    fprintf(stderr, "[dspout] %s %s: %s; the S-DSP output dump is off\n", why,
            g_runtime_options.dspout_file.c_str(), strerror(errno));
    if (g_dump.file) fclose(g_dump.file);
    g_dump.file = nullptr;
}

void open_once() {
    g_dump.checked = true;
    const std::string& path = g_runtime_options.dspout_file;
    if (path.empty()) return;
    g_dump.file = fopen(path.c_str(), "wb");
    if (!g_dump.file) stop("cannot open");
}

void put_le16(uint8_t* out, int16_t value) {
    out[0] = (uint8_t)((uint16_t)value & 0xFF);
    out[1] = (uint8_t)((uint16_t)value >> 8);
}

}  // namespace

void dsp_output_dump_frame(const Dsp* dsp) {
    if (!g_dump.checked) open_once();
    if (!g_dump.file || !dsp) return;
    // The index as the host reads it, under the audio lock; the frames
    // behind it are made on this thread only.
    const uint32_t write = snes_dsp_output_pos();
    uint32_t from = g_dump.index;
    const bool first = !g_dump.started;
    g_dump.started = true;
    g_dump.index = write;
    if (first) return;
    // A state load can move the index back: nothing was made since. More
    // than a ring's worth since the last frame leaves only the newest ring
    // in place.
    const uint32_t made = write - from;
    if ((int32_t)made <= 0) return;
    uint32_t n = made;
    if (n > DSP_RING_FRAMES) {
        from = write - DSP_RING_FRAMES;
        n = DSP_RING_FRAMES;
    }
    for (uint32_t i = 0; i < n; i++) {
        const DspFrame& f = dsp->ring.frames[(from + i) & (DSP_RING_FRAMES - 1)];
        put_le16(g_bytes + i * 4, f.left);
        put_le16(g_bytes + i * 4 + 2, f.right);
    }
    if (fwrite(g_bytes, 4, n, g_dump.file) != n) stop("cannot write");
}

void dsp_output_dump_restart() {
    if (g_dump.file) fclose(g_dump.file);
    g_dump = {};
}
