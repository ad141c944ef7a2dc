// Display settings of the launcher context.
#include <cstdio>

#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "launcher/panels/state/panel_helpers.h"
#include "modding/mod_provider.h"
#include "runtime/common/text.h"

namespace {

// Used when the host gives no aspect labels. The order is fixed: entry i is aspect_index i, bit i
// of aspect_mask, and the ratio the window size label calculates.
const char* const kAspectDefaults[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char* const kScreenModelDefaults[] = {"Raw", "CRT", "Composite", "Trinitron"};
const int kWindowWidths[] = {960, 1280, 1600, 1920};
// 0 means the display's own refresh rate, as the label function shows.
const int kPresentTargets[] = {0, 90, 120, 144, 165, 240};
const int kAntialiasing[] = {0, 2, 4, 8};
const int kRewindBuffers[] = {50, 100, 150, 200};
const int kRewindIntervals[] = {1, 4, 8, 12, 15, 30};

// Takes the array by reference so its length comes from the type. Adding a value to a table above
// then needs no other change in its cycle.
template <size_t N>
int count_of(const int (&)[N]) {
    return static_cast<int>(N);
}

// Brings renderer_id in line with renderer_index, so it must run after a change to the index. With
// no id list, or an index outside it, the id becomes empty.
void sync_renderer_id(LauncherContext* ctx) {
    int index = ctx->settings.renderer_index;
    bool named = ctx->renderer_ids && index >= 0 && index < ctx->renderer_count;
    text_copy(ctx->renderer_id, sizeof(ctx->renderer_id), named ? ctx->renderer_ids[index] : "");
}

// Chooses the descriptor's screen models if it has some, else the four defaults. The count is
// therefore at least 1, which cycling and the label lookup both rely on. The context must not be
// null.
void screen_models(const LauncherContext* ctx, const char* const** list, int* count) {
    const PlatformDescriptor* d = ctx->descriptor;
    if (d && launcher_list_given(d->screen_models, d->screen_model_count)) {
        *list = d->screen_models;
        *count = d->screen_model_count;
        return;
    }
    *list = kScreenModelDefaults;
    *count = 4;
}

}  // namespace

void launcher_set_window_scale(LauncherContext* ctx, int n) {
    if (ctx) ctx->settings.window_scale = launcher_clamp(n, 1, 6);
}

void launcher_cycle_window_width(LauncherContext* ctx) {
    // A width that isn't in the list, such as 0, goes to 1280. The size label shows 0 as 960, so
    // this still looks like one step up.
    if (ctx) ctx->window_width = launcher_next_in(kWindowWidths, count_of(kWindowWidths), ctx->window_width, 1280);
}

const char* launcher_window_size_label(const LauncherContext* ctx) {
    static char label[48];
    if (!ctx) return "";
    int width = ctx->window_width > 0 ? ctx->window_width : 960;
    int aspect = ctx->settings.aspect_index;
    // Multiplies before dividing to lose less to integer rounding. A width of 1280 gives 960 at
    // 4:3, 720 at 16:9 and 548 at 21:9. Any index above 1 counts as 21:9.
    int height = aspect <= 0 ? width * 3 / 4 : (aspect == 1 ? width * 9 / 16 : width * 9 / 21);
    // The two escaped bytes are the UTF-8 multiplication sign.
    snprintf(label, sizeof(label), "%d \xC3\x97 %d", width, height);
    return label;
}

void launcher_set_fullscreen_mode(LauncherContext* ctx, int n) {
    if (ctx) ctx->settings.fullscreen_mode = launcher_clamp(n, 0, 2);
}

const char* launcher_fullscreen_label(const LauncherContext* ctx) {
    static const char* const names[] = {"Off", "Borderless", "Exclusive"};
    // Clamped again on reading, since the stored mode may have come from somewhere other than the
    // setter.
    return ctx ? names[launcher_clamp(ctx->settings.fullscreen_mode, 0, 2)] : "";
}

const char* launcher_aspect_label(const LauncherContext* ctx) {
    if (!ctx) return "";
    int index = ctx->settings.aspect_index;
    if (launcher_list_given(ctx->aspect_labels, ctx->aspect_count)) {
        // An index outside the host's list shows its nearest entry, and a null entry shows as
        // empty text.
        return launcher_text_or_empty(ctx->aspect_labels[launcher_list_entry(index, ctx->aspect_count)]);
    }
    return kAspectDefaults[launcher_list_entry(index, 3)];
}

void launcher_cycle_aspect(LauncherContext* ctx) {
    if (!ctx) return;
    // The lock holds the ratio only in a fullscreen mode; in a window it can still be cycled.
    if (ctx->aspect_lock && ctx->aspect_lock_value != 0 && ctx->settings.fullscreen_mode != 0) return;
    int& index = ctx->settings.aspect_index;
    if (launcher_list_given(ctx->aspect_labels, ctx->aspect_count)) {
        // A host list is cycled in full; aspect_mask applies only to the built-in ratios.
        index = launcher_list_next(index, ctx->aspect_count);
        return;
    }
    if (ctx->aspect_mask == 0) return;
    // Skip the wide ratios the host does not offer; 4:3 always is.
    int step = launcher_clamp(index, 0, 2);
    // With mask 4 and index 0, step 1 is skipped and step 2 is taken; the next call wraps to 0.
    // Three tries always reach step 0, so the search cannot fail.
    for (int tries = 0; tries < 3; tries++) {
        step = (step + 1) % 3;
        if (step == 0 || (ctx->aspect_mask & (1 << step))) {
            index = step;
            return;
        }
    }
}

int launcher_renderer_count(const LauncherContext* ctx) {
    if (!ctx) return 0;
    // An id list decides the count by itself, even when that count is 0. Only without ids do the
    // labels count, and without either there are the two built-in renderers.
    if (ctx->renderer_ids) return ctx->renderer_count > 0 ? ctx->renderer_count : 0;
    if (launcher_list_given(ctx->renderer_labels, ctx->renderer_count)) return ctx->renderer_count;
    return 2;
}

// Looks for a name in the same order as the count: ids with optional labels, labels alone, the
// descriptor's pair, then the built-in pair. With ids a bad index gives empty text, with labels
// alone it is clamped, and in the pairs anything but 0 means the second.
const char* launcher_renderer_label(const LauncherContext* ctx, int i) {
    if (!ctx) return "";
    if (ctx->renderer_ids) {
        if (i < 0 || i >= launcher_renderer_count(ctx)) return "";
        const char* label = ctx->renderer_labels ? ctx->renderer_labels[i] : nullptr;
        // A missing or empty label falls back to the renderer's id, so the entry still has a name.
        return label && label[0] ? label : launcher_text_or_empty(ctx->renderer_ids[i]);
    }
    if (launcher_list_given(ctx->renderer_labels, ctx->renderer_count)) {
        return launcher_text_or_empty(ctx->renderer_labels[launcher_list_entry(i, ctx->renderer_count)]);
    }
    if (ctx->descriptor && ctx->descriptor->renderer_names) {
        return launcher_text_or_empty(ctx->descriptor->renderer_names[i == 0 ? 0 : 1]);
    }
    return i == 0 ? "Software" : "OpenGL";
}

const char* launcher_renderer_current_label(const LauncherContext* ctx) {
    return ctx ? launcher_renderer_label(ctx, ctx->settings.renderer_index) : "";
}

const char* launcher_renderer_note(const LauncherContext* ctx) {
    return ctx ? launcher_text_or_empty(ctx->renderer_note) : "";
}

bool launcher_renderer_offered(const LauncherContext* ctx) {
    return ctx && ctx->renderer_offer && launcher_renderer_count(ctx) >= 1;
}

void launcher_set_renderer(LauncherContext* ctx, int i) {
    if (!ctx || !ctx->renderer_offer) return;
    int count = launcher_renderer_count(ctx);
    if (count < 1) return;
    // Clamping needs the count check above: with no renderers the upper bound would be -1.
    ctx->settings.renderer_index = launcher_clamp(i, 0, count - 1);
    sync_renderer_id(ctx);
}

bool launcher_render_thread_offered(const LauncherContext* ctx) {
    // Index 1 is the OpenGL entry of the built-in names. The test goes by position, so it also
    // applies to a host's own list.
    return ctx && ctx->render_thread_offer && ctx->settings.renderer_index == 1;
}

bool launcher_present_thread_enabled(const LauncherContext* ctx) {
    // A stored render_thread value has no effect while the option is not offered, for example
    // after a switch to renderer 0.
    return launcher_render_thread_offered(ctx) && ctx->render_thread;
}

// Labels and values are parallel arrays and both must be present. The other resolution functions
// get their count through this test, so a null context or an incomplete list looks like an empty
// list to them.
bool launcher_resolution_offered(const LauncherContext* ctx) {
    return ctx && ctx->resolution_offer && ctx->resolution_labels &&
           launcher_list_given(ctx->resolution_values, ctx->resolution_count);
}

int launcher_resolution_count(const LauncherContext* ctx) {
    return launcher_resolution_offered(ctx) ? ctx->resolution_count : 0;
}

int launcher_resolution_index(const LauncherContext* ctx) {
    int count = launcher_resolution_count(ctx);
    for (int i = 0; i < count; i++) {
        // Compares values, not positions, and the first match wins if a value is listed twice.
        if (ctx->resolution_values[i] == ctx->resolution_value) return i;
    }
    return -1;
}

const char* launcher_resolution_label(const LauncherContext* ctx, int i) {
    if (i < 0 || i >= launcher_resolution_count(ctx)) return "";
    return launcher_text_or_empty(ctx->resolution_labels[i]);
}

const char* launcher_resolution_current_label(const LauncherContext* ctx) {
    // A stored value that isn't in the list gives index -1, which the label function turns into
    // empty text.
    return launcher_resolution_label(ctx, launcher_resolution_index(ctx));
}

const char* launcher_resolution_note(const LauncherContext* ctx) {
    return ctx ? launcher_text_or_empty(ctx->resolution_note) : "";
}

void launcher_set_resolution(LauncherContext* ctx, int i) {
    // A null context has count 0, so it fails the range test before it is dereferenced.
    if (i >= 0 && i < launcher_resolution_count(ctx)) ctx->resolution_value = ctx->resolution_values[i];
}

void launcher_cycle_supersampling(LauncherContext* ctx) {
    if (!ctx) return;
    int v = ctx->supersampling;
    // Steps 1, 2, 3, 4 and back to 1. A value of 0 or less is labelled "1x", so it moves on to 2
    // as 1 does.
    ctx->supersampling = v <= 0 ? 2 : (v >= 4 ? 1 : v + 1);
}

const char* launcher_supersampling_label(const LauncherContext* ctx) {
    static char label[8];
    if (!ctx) return "";
    int v = ctx->supersampling;
    if (v < 2) return "1x";
    // Values above 4 are shown as "4x", matching the cycle, which treats them as the last step.
    snprintf(label, sizeof(label), "%dx", v > 4 ? 4 : v);
    return label;
}

void launcher_cycle_antialiasing(LauncherContext* ctx) {
    // Steps 0, 2, 4, 8 and back to 0; an unlisted value, labelled "On", is switched to 0.
    if (ctx) ctx->antialiasing = launcher_next_in(kAntialiasing, count_of(kAntialiasing), ctx->antialiasing, 0);
}

const char* launcher_antialiasing_label(const LauncherContext* ctx) {
    if (!ctx) return "";
    switch (ctx->antialiasing) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
    }
}

void launcher_cycle_texture_filter(LauncherContext* ctx) {
    if (!ctx) return;
    if (!launcher_list_given(ctx->texture_filter_labels, ctx->texture_filter_count)) {
        // Without a host list the filter is a plain switch between nearest and bilinear.
        ctx->texture_filter = ctx->texture_filter ? 0 : 1;
        return;
    }
    // Labels without values can be shown but not cycled, as there is nothing to store.
    if (!ctx->texture_filter_values) return;
    // The setting holds a value from the host's list, not an index. One that is no longer listed
    // restarts at the first entry.
    ctx->texture_filter = launcher_next_in(ctx->texture_filter_values, ctx->texture_filter_count, ctx->texture_filter,
                                           ctx->texture_filter_values[0]);
}

const char* launcher_texture_filter_label(const LauncherContext* ctx) {
    if (!ctx) return "";
    if (!launcher_list_given(ctx->texture_filter_labels, ctx->texture_filter_count)) {
        return ctx->texture_filter ? "Bilinear" : "Nearest";
    }
    // The first label is shown when the value isn't found or the host gave no values.
    int at = 0;
    for (int i = 0; ctx->texture_filter_values && i < ctx->texture_filter_count; i++) {
        if (ctx->texture_filter_values[i] == ctx->texture_filter) {
            at = i;
            break;
        }
    }
    return launcher_text_or_empty(ctx->texture_filter_labels[at]);
}

void launcher_cycle_scaling_filter(LauncherContext* ctx) {
    if (!ctx || !ctx->scaling_filter_offer) return;
    // Three choices are spread over two fields: nearest has both clear, linear sets linear_filter
    // and sharp fractional sets sharp_fractional. The cycle runs in that order, and each step
    // leaves at most one of them set.
    if (ctx->sharp_fractional) {
        ctx->sharp_fractional = 0;
        ctx->settings.linear_filter = 0;
    } else if (ctx->settings.linear_filter) {
        ctx->sharp_fractional = 1;
        ctx->settings.linear_filter = 0;
    } else {
        ctx->settings.linear_filter = 1;
    }
}

const char* launcher_scaling_filter_label(const LauncherContext* ctx) {
    if (!ctx) return "";
    // Tested first, so sharp fractional wins in the label if both fields are set.
    if (ctx->sharp_fractional) return "Sharp fractional";
    return ctx->settings.linear_filter ? "Linear" : "Nearest";
}

void launcher_toggle_linear_filter(LauncherContext* ctx) {
    if (!ctx) return;
    launcher_flip(&ctx->settings.linear_filter);
    // Turning linear on ends sharp fractional, since the label would otherwise still show the
    // latter. Turning it off leaves sharp_fractional alone.
    if (ctx->settings.linear_filter && ctx->scaling_filter_offer) ctx->sharp_fractional = 0;
}

void launcher_cycle_screen_layout(LauncherContext* ctx) {
    if (!ctx || !launcher_list_given(ctx->screen_layouts, ctx->screen_layout_count)) return;
    ctx->screen_layout = launcher_list_next(ctx->screen_layout, ctx->screen_layout_count);
}

const char* launcher_screen_layout_label(const LauncherContext* ctx) {
    if (!ctx) return "";
    // A host without layouts still gets a text to show, although the cycle does nothing then.
    if (!launcher_list_given(ctx->screen_layouts, ctx->screen_layout_count)) return "Default";
    return launcher_text_or_empty(ctx->screen_layouts[launcher_list_entry(ctx->screen_layout, ctx->screen_layout_count)]);
}

void launcher_cycle_screen_model(LauncherContext* ctx) {
    if (!ctx) return;
    const char* const* list;
    int count;
    screen_models(ctx, &list, &count);
    // The stored index is shared by both possible lists; one too large for the current list wraps
    // by the modulo.
    ctx->screen_model = launcher_list_next(ctx->screen_model, count);
}

const char* launcher_screen_model_label(const LauncherContext* ctx) {
    if (!ctx) return "";
    const char* const* list;
    int count;
    screen_models(ctx, &list, &count);
    return launcher_text_or_empty(list[launcher_list_entry(ctx->screen_model, count)]);
}

void launcher_cycle_fmv_filter(LauncherContext* ctx) {
    if (!ctx || !ctx->fmv_filter_offer) return;
    int v = ctx->fmv_filter;
    // Steps 1, 2, 3, 4 and back to 1. A value outside that range, such as 0, is labelled "Bicubic"
    // like 4, so it also goes to 1.
    ctx->fmv_filter = (v >= 1 && v <= 3) ? v + 1 : 1;
}

const char* launcher_fmv_filter_label(const LauncherContext* ctx) {
    if (!ctx) return "";
    switch (ctx->fmv_filter) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
    }
}

void launcher_cycle_present_target(LauncherContext* ctx) {
    if (!ctx) return;
    // After 240 comes 0, the display refresh. A rate outside the list, such as 75, goes to 90.
    ctx->present_target_fps =
        launcher_next_in(kPresentTargets, count_of(kPresentTargets), ctx->present_target_fps, 90);
}

const char* launcher_present_target_label(const LauncherContext* ctx) {
    static char label[16];
    if (!ctx) return "";
    if (ctx->present_target_fps == 0) return "Display refresh";
    snprintf(label, sizeof(label), "%d fps", ctx->present_target_fps);
    return label;
}

void launcher_toggle_scanlines(LauncherContext* ctx) {
    if (!ctx || !ctx->scanlines_offer) return;
    launcher_flip(&ctx->scanlines);
    // Checked only when scanlines have just been turned on. An unusable strength such as 0 becomes
    // 50, the value launcher_scanline_strength reports for it.
    if (ctx->scanlines && (ctx->scanline_strength < 1 || ctx->scanline_strength > 100)) ctx->scanline_strength = 50;
}

void launcher_set_scanline_strength(LauncherContext* ctx, int n) {
    if (ctx && ctx->scanlines_offer) ctx->scanline_strength = launcher_clamp(n, 1, 100);
}

int launcher_scanline_strength(const LauncherContext* ctx) {
    if (!ctx) return 0;
    int v = ctx->scanline_strength;
    // Reports a usable strength without storing it, so a read never changes the context.
    return v >= 1 && v <= 100 ? v : 50;
}

void launcher_set_vsync_mode(LauncherContext* ctx, int n) {
    // A mode outside 1..3 is ignored, not clamped, so the previous mode stays.
    if (ctx && ctx->vsync_mode_offer && n >= 1 && n <= 3) ctx->settings.vsync_mode = n;
}

void launcher_toggle_vsync(LauncherContext* ctx) {
    if (!ctx || !ctx->vsync_mode_offer) return;
    // Off (2) becomes on (1), and the other modes become off. Adaptive (3) is therefore not
    // restored by toggling twice.
    ctx->settings.vsync_mode = ctx->settings.vsync_mode == 2 ? 1 : 2;
}

const char* launcher_vsync_label(const LauncherContext* ctx) {
    if (!ctx) return "";
    if (ctx->settings.vsync_mode == 2) return "Off";
    // Values other than 2 and 3 read as "On", including an unset 0.
    return ctx->settings.vsync_mode == 3 ? "Adaptive" : "On";
}

void launcher_set_run_ahead(LauncherContext* ctx, int n) {
    // 0 is the lowest setting and 4 the highest; 9 stores 4.
    if (ctx && ctx->run_ahead_offer) ctx->settings.run_ahead = launcher_clamp(n, 0, 4);
}

void launcher_cycle_rewind_buffer(LauncherContext* ctx) {
    if (!ctx || !ctx->rewind_offer) return;
    // An unlisted size is labelled 50, so the step goes to 100, the entry after 50. The two
    // fallbacks must be changed together.
    ctx->settings.rewind_buffer =
        launcher_next_in(kRewindBuffers, count_of(kRewindBuffers), ctx->settings.rewind_buffer, 100);
}

const char* launcher_rewind_buffer_label(const LauncherContext* ctx) {
    static char label[16];
    if (!ctx) return "";
    int v = ctx->settings.rewind_buffer;
    snprintf(label, sizeof(label), "%d", launcher_value_in(kRewindBuffers, count_of(kRewindBuffers), v) ? v : 50);
    return label;
}

void launcher_cycle_rewind_interval(LauncherContext* ctx) {
    if (!ctx || !ctx->rewind_offer) return;
    // The same pairing as for the buffer: an unlisted interval is labelled 15 and steps to 30.
    ctx->settings.rewind_interval =
        launcher_next_in(kRewindIntervals, count_of(kRewindIntervals), ctx->settings.rewind_interval, 30);
}

const char* launcher_rewind_interval_label(const LauncherContext* ctx) {
    static char label[16];
    if (!ctx) return "";
    int v = ctx->settings.rewind_interval;
    snprintf(label, sizeof(label), "%d", launcher_value_in(kRewindIntervals, count_of(kRewindIntervals), v) ? v : 15);
    return label;
}

void launcher_toggle_rewind(LauncherContext* ctx) {
    if (ctx && ctx->rewind_offer) launcher_flip(&ctx->settings.rewind_enabled);
}

void launcher_toggle_frame_blend(LauncherContext* ctx) {
    if (ctx && ctx->frame_blend_offer) launcher_flip(&ctx->settings.frame_blend);
}

void launcher_toggle_affine_smoothing(LauncherContext* ctx) {
    if (ctx && ctx->affine_smoothing_offer) launcher_flip(&ctx->affine_smoothing);
}

void launcher_toggle_integer_scaling(LauncherContext* ctx) {
    if (ctx && ctx->integer_scaling_offer) launcher_flip(&ctx->integer_scaling);
}

void launcher_toggle_hd_textures(LauncherContext* ctx) {
    if (ctx && ctx->hd_textures_offer) launcher_flip(&ctx->hd_textures);
}

void launcher_toggle_frame_interp(LauncherContext* ctx) {
    // This toggle and the two after it depend on no offer flag, only on a context.
    if (ctx) launcher_flip(&ctx->frame_interp);
}

void launcher_toggle_skip_fmv(LauncherContext* ctx) {
    if (ctx) launcher_flip(&ctx->skip_fmv);
}

void launcher_toggle_hq_sound(LauncherContext* ctx) {
    if (ctx) launcher_flip(&ctx->hq_sound);
}

void launcher_set_hd_pack_path(LauncherContext* ctx, const char* path) {
    if (ctx) text_copy(ctx->hd_pack_path, sizeof(ctx->hd_pack_path), path);
}

void launcher_set_shader_preset(LauncherContext* ctx, const char* path) {
    if (!ctx || !ctx->shader_offer) return;
    // Stored before the test below, so an empty path clears the preset and leaves the output
    // settings alone.
    text_copy(ctx->settings.shader_preset_path, sizeof(ctx->settings.shader_preset_path), path);
    if (ctx->settings.shader_preset_path[0]) {
        // Presets run on the OpenGL output only.
        ctx->settings.output_method = 2;
        ctx->settings.renderer_index = 1;
        // The index was set directly, bypassing launcher_set_renderer, so the id has to be
        // refreshed here.
        sync_renderer_id(ctx);
    }
}

void launcher_clear_shader_preset(LauncherContext* ctx) {
    // Only the path is cleared; the output method and renderer stay as the preset left them.
    if (ctx && ctx->shader_offer) ctx->settings.shader_preset_path[0] = '\0';
}

const char* launcher_vsync_forced_by(const LauncherContext* ctx) {
    static char label[128];
    const ModProvider* provider = ctx ? ctx->mod_provider : nullptr;
    // Both callbacks are needed, one for the count and one for the entries, so a provider lacking
    // either counts as having no features.
    if (!provider || !provider->provider_feature_count || !provider->provider_feature_get) return nullptr;
    int count = provider->provider_feature_count(provider->context);
    for (int i = 0; i < count; i++) {
        ModFeatureInfo feature;
        // An entry the provider cannot deliver is skipped and the scan goes on; feature is read
        // only after a successful call.
        if (!provider->provider_feature_get(provider->context, i, &feature)) continue;
        if (!feature.enabled || !feature.forces_vsync) continue;
        // Copied to the static buffer because feature goes out of scope when the function returns.
        text_copy(label, sizeof(label), feature.label[0] ? feature.label : feature.feature_id);
        return label;
    }
    return nullptr;
}
