/*
 * Streams the S-DSP's output to a file through g_tap, which the S-DSP fills while it runs and this
 * code empties once per frame. g_dump remembers whether opening was tried, which S-DSP is tapped
 * and whether anything failed. A failed write goes through stop, which detaches the tap before
 * closing the file.
 */
#include "runtime/exec/dsp_output_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/audio/dsp.h"
#include "runtime/audio/dsp_output_tap.h"
#include "runtime/common/runtime_options.h"

namespace {

struct DspOutputDump {
    bool checked;
    bool failed;
    Dsp* tapped;  // the S-DSP that copies its output into the tap
};

DspOutputDump g_dump = {};
// Static: the copy allocates nothing while the machine runs.
DspOutputTap g_tap = {};

void say(const char* what, int error, const char* outcome) {
    fprintf(stderr, "[dspout] %s %s: %s; %s\n", what, g_runtime_options.dspout_file.c_str(), strerror(error),
            outcome);
}

void untap() {
    // The tapped S-DSP must still exist here, since its field is written; finish the dump before
    // destroying it.
    if (g_dump.tapped) g_dump.tapped->tap = nullptr;
    g_dump.tapped = nullptr;
}

void stop(const char* what, int error) {
    say(what, error, "the S-DSP output dump is off");
    untap();
    if (g_tap.file) fclose(g_tap.file);
    g_tap.file = nullptr;
    g_dump.failed = true;
}

void open_once(Dsp* dsp) {
    // Set before the checks, so a first call with no path or no S-DSP leaves the dump off until a
    // restart.
    g_dump.checked = true;
    const std::string& path = g_runtime_options.dspout_file;
    if (path.empty() || !dsp) return;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        say("cannot open", errno, "the S-DSP output dump is off");
        g_dump.failed = true;
        return;
    }
    // The tap's block is the buffer: each write goes to the file at once,
    // and a full disk is known then.
    setvbuf(file, nullptr, _IONBF, 0);
    g_tap.file = file;
    g_tap.error = 0;
    g_tap.count = 0;
    dsp->tap = &g_tap;
    g_dump.tapped = dsp;
}

}  // namespace

void dsp_output_dump_frame(Dsp* dsp) {
    if (!g_dump.checked) {
        open_once(dsp);
        return;
    }
    if (g_dump.tapped && !dsp_tap_write(&g_tap)) stop("cannot write", g_tap.error);
}

void dsp_output_dump_finish() {
    // The file is null if it was never opened, was stopped or is already finished, so a repeated
    // call does nothing.
    if (!g_tap.file) return;
    if (!dsp_tap_write(&g_tap)) {
        stop("cannot write", g_tap.error);
        return;
    }
    untap();
    FILE* file = g_tap.file;
    // Cleared before the close, because a FILE pointer is invalid after fclose even when that
    // fails.
    g_tap.file = nullptr;
    if (fclose(file) != 0) {
        say("cannot close", errno, "the S-DSP output dump may not be whole");
        g_dump.failed = true;
    }
}

bool dsp_output_dump_failed() { return g_dump.failed; }

void dsp_output_dump_restart() {
    // Must come before g_dump is cleared, as untap needs the tapped pointer.
    dsp_output_dump_finish();
    g_dump = {};
    g_tap.count = 0;
    g_tap.error = 0;
}
