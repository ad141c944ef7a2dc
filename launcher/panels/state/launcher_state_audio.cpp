// Sound, language and solar-sensor settings of the launcher context.
#include <cstdio>
#include <cstring>

#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/text.h"

namespace {

const int kSampleRates[] = {32040, 32000, 44100, 48000};

// Stores text without its leading and trailing spaces and tabs.
void copy_trimmed(char* dst, size_t size, const char* text) {
    // A null text becomes empty here, so the scans below can run on it. The destination must hold
    // at least one byte, as size - 1 would wrap for 0.
    text = launcher_text_or_empty(text);
    while (*text == ' ' || *text == '\t') text++;
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) length--;
    // The limit leaves one byte for the terminator. Text of blanks only has length 0 by now and
    // stores an empty string.
    size_t n = text_utf8_cut(text, length < size - 1 ? length : size - 1);
    memcpy(dst, text, n);
    dst[n] = '\0';
}

}  // namespace

void launcher_cycle_sample_rate(LauncherContext* ctx) {
    if (!ctx) return;
    // Steps 32040, 32000, 44100, 48000 and back to 32040; a rate outside the list goes to 32000.
    ctx->settings.sample_rate = launcher_next_in(kSampleRates, 4, ctx->settings.sample_rate, 32000);
}

const char* launcher_sample_rate_label(const LauncherContext* ctx) {
    static char label[24];
    if (!ctx) return "";
    snprintf(label, sizeof(label), "%d Hz", ctx->settings.sample_rate);
    return label;
}

void launcher_step_volume(LauncherContext* ctx, int delta) {
    if (!ctx) return;
    // Wide enough that no delta overflows.
    long long v = static_cast<long long>(ctx->settings.volume) + delta;
    // Stays within 0..100: 95 with a delta of 10 stores 100, and 3 with -10 stores 0.
    ctx->settings.volume = v < 0 ? 0 : (v > 100 ? 100 : static_cast<int>(v));
}

void launcher_set_audio_device(LauncherContext* ctx, const char* name) {
    if (ctx) text_copy(ctx->audio_device, sizeof(ctx->audio_device), name);
}

const char* launcher_audio_device_label(const LauncherContext* ctx) {
    if (!ctx) return "";
    // An empty device name stands for the system default, so clearing the field is how that choice
    // is stored.
    return ctx->audio_device[0] ? ctx->audio_device : "(system default)";
}

void launcher_toggle_msu1(LauncherContext* ctx) {
    // Without the offer the stored setting keeps its value.
    if (ctx && ctx->msu1_offer) launcher_flip(&ctx->settings.msu1_enabled);
}

void launcher_set_msu1_folder(LauncherContext* ctx, const char* path) {
    if (ctx) text_copy(ctx->msu1_folder, sizeof(ctx->msu1_folder), path);
}

void launcher_cycle_language(LauncherContext* ctx) {
    if (!ctx || !launcher_list_given(ctx->languages, ctx->language_count)) return;
    // The list test above guarantees a count of at least 1, which the modulo in the step needs.
    ctx->language_index = launcher_list_next(ctx->language_index, ctx->language_count);
}

const char* launcher_language_label(const LauncherContext* ctx) {
    if (!ctx || !launcher_list_given(ctx->languages, ctx->language_count)) return "";
    // An index past the end shows the last language, and a negative one the first, without
    // changing the stored index.
    return launcher_text_or_empty(ctx->languages[launcher_list_entry(ctx->language_index, ctx->language_count)]);
}

void launcher_set_solar_fixed(LauncherContext* ctx, int on) {
    if (ctx && ctx->solar_offer) ctx->solar_fixed = on ? 1 : 0;
}

void launcher_set_solar_level(LauncherContext* ctx, int n) {
    // Out-of-range levels are pulled to the nearest end, so 12 stores 8.
    if (ctx && ctx->solar_offer) ctx->solar_level = launcher_clamp(n, 0, 8);
}

void launcher_set_solar_full_sun(LauncherContext* ctx, int n) {
    // Clamped the same way: 100 stores 300 and 5000 stores 1200.
    if (ctx && ctx->solar_offer) ctx->solar_full_sun = launcher_clamp(n, 300, 1200);
}

void launcher_set_solar_postal_code(LauncherContext* ctx, const char* text) {
    if (ctx && ctx->solar_offer) copy_trimmed(ctx->solar_postal_code, sizeof(ctx->solar_postal_code), text);
}

void launcher_set_solar_country(LauncherContext* ctx, const char* text) {
    if (ctx && ctx->solar_offer) copy_trimmed(ctx->solar_country, sizeof(ctx->solar_country), text);
}
