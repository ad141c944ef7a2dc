// The display and sound operations of the launcher state model: cycles from
// values in their list, outside it and negative; labels; offer gates.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/panels/state/launcher_state.h"
#include "modding/mod_provider.h"
#include "tests/panels/panels_fixture.h"

namespace {

using Prepare = void (*)(LauncherContext*);
using Op = void (*)(LauncherContext*);
using Read = int (*)(const LauncherContext*);

// One row of the cycle table: prepare sets the starting state, op changes it and read fetches the
// field to compare. These are plain function pointers, so the lambdas in the table cannot capture
// anything, while launcher functions with a matching signature go in directly.
struct CycleCase {
    const char* name;
    Prepare prepare;
    Op op;
    Read read;
    int expected;
};

// Rows that leave an offer flag unset check the gate: the operation must then keep the old value,
// as with fmv filter 2 or rewind interval 15. Setters treat bad input in two ways. Scale 9 is
// clamped to 6 and run-ahead 7 to 4, but VSync mode 4 is refused and the stored 3 stays.
TEST(StateDisplay, CyclesAndSetters) {
    // Values outside a list do not share one rule. Width 1000 moves up to 1280, the next larger
    // entry. Rewind interval 7 counts as 15 and so steps to 30, and buffer -5 counts as 50 and
    // steps to 100. Sample rate 22050 goes to 32000, although the wrap from 48000 lands on 32040.
    // The VSync toggle sends adaptive (3) to off (2), and off to on (1).
    const CycleCase cases[] = {
        {"width 1000 moves to 1280", [](LauncherContext* c) { c->window_width = 1000; }, launcher_cycle_window_width,
         [](const LauncherContext* c) { return c->window_width; }, 1280},
        {"width 1920 wraps", [](LauncherContext* c) { c->window_width = 1920; }, launcher_cycle_window_width,
         [](const LauncherContext* c) { return c->window_width; }, 960},
        {"scale 0 gives 1", [](LauncherContext*) {}, [](LauncherContext* c) { launcher_set_window_scale(c, 0); },
         [](const LauncherContext* c) { return c->settings.window_scale; }, 1},
        {"scale 9 gives 6", [](LauncherContext*) {}, [](LauncherContext* c) { launcher_set_window_scale(c, 9); },
         [](const LauncherContext* c) { return c->settings.window_scale; }, 6},
        {"fullscreen -1 gives off", [](LauncherContext*) {},
         [](LauncherContext* c) { launcher_set_fullscreen_mode(c, -1); },
         [](const LauncherContext* c) { return c->settings.fullscreen_mode; }, 0},
        {"supersampling negative", [](LauncherContext* c) { c->supersampling = -3; }, launcher_cycle_supersampling,
         [](const LauncherContext* c) { return c->supersampling; }, 2},
        {"supersampling 4 wraps", [](LauncherContext* c) { c->supersampling = 4; }, launcher_cycle_supersampling,
         [](const LauncherContext* c) { return c->supersampling; }, 1},
        {"supersampling 9 wraps", [](LauncherContext* c) { c->supersampling = 9; }, launcher_cycle_supersampling,
         [](const LauncherContext* c) { return c->supersampling; }, 1},
        {"antialiasing 3 gives 0", [](LauncherContext* c) { c->antialiasing = 3; }, launcher_cycle_antialiasing,
         [](const LauncherContext* c) { return c->antialiasing; }, 0},
        {"antialiasing 4 gives 8", [](LauncherContext* c) { c->antialiasing = 4; }, launcher_cycle_antialiasing,
         [](const LauncherContext* c) { return c->antialiasing; }, 8},
        {"fmv outside counts as bicubic", [](LauncherContext* c) { c->fmv_filter_offer = 1; c->fmv_filter = 9; },
         launcher_cycle_fmv_filter, [](const LauncherContext* c) { return c->fmv_filter; }, 1},
        {"fmv without offer", [](LauncherContext* c) { c->fmv_filter = 2; }, launcher_cycle_fmv_filter,
         [](const LauncherContext* c) { return c->fmv_filter; }, 2},
        {"present 240 wraps", [](LauncherContext* c) { c->present_target_fps = 240; }, launcher_cycle_present_target,
         [](const LauncherContext* c) { return c->present_target_fps; }, 0},
        {"present 60 moves to 90", [](LauncherContext* c) { c->present_target_fps = 60; },
         launcher_cycle_present_target, [](const LauncherContext* c) { return c->present_target_fps; }, 90},
        {"rewind interval 15 to 30", [](LauncherContext* c) { c->rewind_offer = 1; c->settings.rewind_interval = 15; },
         launcher_cycle_rewind_interval, [](const LauncherContext* c) { return c->settings.rewind_interval; }, 30},
        {"rewind interval 30 to 1", [](LauncherContext* c) { c->rewind_offer = 1; c->settings.rewind_interval = 30; },
         launcher_cycle_rewind_interval, [](const LauncherContext* c) { return c->settings.rewind_interval; }, 1},
        {"rewind interval 7 to 30", [](LauncherContext* c) { c->rewind_offer = 1; c->settings.rewind_interval = 7; },
         launcher_cycle_rewind_interval, [](const LauncherContext* c) { return c->settings.rewind_interval; }, 30},
        {"rewind interval needs the offer", [](LauncherContext* c) { c->settings.rewind_interval = 15; },
         launcher_cycle_rewind_interval, [](const LauncherContext* c) { return c->settings.rewind_interval; }, 15},
        {"rewind buffer 200 wraps", [](LauncherContext* c) { c->rewind_offer = 1; c->settings.rewind_buffer = 200; },
         launcher_cycle_rewind_buffer, [](const LauncherContext* c) { return c->settings.rewind_buffer; }, 50},
        {"rewind buffer -5 to 100", [](LauncherContext* c) { c->rewind_offer = 1; c->settings.rewind_buffer = -5; },
         launcher_cycle_rewind_buffer, [](const LauncherContext* c) { return c->settings.rewind_buffer; }, 100},
        {"scanlines on sets 50", [](LauncherContext* c) { c->scanlines_offer = 1; }, launcher_toggle_scanlines,
         [](const LauncherContext* c) { return c->scanline_strength; }, 50},
        {"scanline strength -4 gives 1", [](LauncherContext* c) { c->scanlines_offer = 1; },
         [](LauncherContext* c) { launcher_set_scanline_strength(c, -4); },
         [](const LauncherContext* c) { return c->scanline_strength; }, 1},
        {"vsync 4 is refused", [](LauncherContext* c) { c->vsync_mode_offer = 1; c->settings.vsync_mode = 3; },
         [](LauncherContext* c) { launcher_set_vsync_mode(c, 4); },
         [](const LauncherContext* c) { return c->settings.vsync_mode; }, 3},
        {"vsync toggle from adaptive", [](LauncherContext* c) { c->vsync_mode_offer = 1; c->settings.vsync_mode = 3; },
         launcher_toggle_vsync, [](const LauncherContext* c) { return c->settings.vsync_mode; }, 2},
        {"vsync toggle from off", [](LauncherContext* c) { c->vsync_mode_offer = 1; c->settings.vsync_mode = 2; },
         launcher_toggle_vsync, [](const LauncherContext* c) { return c->settings.vsync_mode; }, 1},
        {"run-ahead 7 gives 4", [](LauncherContext* c) { c->run_ahead_offer = 1; },
         [](LauncherContext* c) { launcher_set_run_ahead(c, 7); },
         [](const LauncherContext* c) { return c->settings.run_ahead; }, 4},
        {"run-ahead needs the offer", [](LauncherContext*) {}, [](LauncherContext* c) { launcher_set_run_ahead(c, 3); },
         [](const LauncherContext* c) { return c->settings.run_ahead; }, 0},
        {"sample rate 48000 wraps", [](LauncherContext* c) { c->settings.sample_rate = 48000; },
         launcher_cycle_sample_rate, [](const LauncherContext* c) { return c->settings.sample_rate; }, 32040},
        {"sample rate 22050 to 32000", [](LauncherContext* c) { c->settings.sample_rate = 22050; },
         launcher_cycle_sample_rate, [](const LauncherContext* c) { return c->settings.sample_rate; }, 32000},
        {"volume up clamps", [](LauncherContext* c) { c->settings.volume = 98; },
         [](LauncherContext* c) { launcher_step_volume(c, 5); },
         [](const LauncherContext* c) { return c->settings.volume; }, 100},
        {"volume down clamps", [](LauncherContext* c) { c->settings.volume = 3; },
         [](LauncherContext* c) { launcher_step_volume(c, -5); },
         [](const LauncherContext* c) { return c->settings.volume; }, 0},
        {"msu1 needs the offer", [](LauncherContext*) {}, launcher_toggle_msu1,
         [](const LauncherContext* c) { return c->settings.msu1_enabled; }, 0},
        {"solar level -2 gives 0", [](LauncherContext* c) { c->solar_offer = 1; c->solar_level = 5; },
         [](LauncherContext* c) { launcher_set_solar_level(c, -2); },
         [](const LauncherContext* c) { return c->solar_level; }, 0},
        {"solar full sun 50 gives 300", [](LauncherContext* c) { c->solar_offer = 1; },
         [](LauncherContext* c) { launcher_set_solar_full_sun(c, 50); },
         [](const LauncherContext* c) { return c->solar_full_sun; }, 300},
        {"solar needs the offer", [](LauncherContext*) {}, [](LauncherContext* c) { launcher_set_solar_fixed(c, 5); },
         [](const LauncherContext* c) { return c->solar_fixed; }, 0},
        {"solar fixed stores 1", [](LauncherContext* c) { c->solar_offer = 1; },
         [](LauncherContext* c) { launcher_set_solar_fixed(c, 5); },
         [](const LauncherContext* c) { return c->solar_fixed; }, 1},
    };
    for (const CycleCase& k : cases) {
        // A fresh context for each row keeps one case's offers and values from reaching the next.
        auto ctx = make_context();
        k.prepare(ctx.get());
        k.op(ctx.get());
        EXPECT_EQ(k.read(ctx.get()), k.expected) << k.name;
    }
}

// Like a cycle row but without an operation: the label function reads the prepared context
// directly and its text is compared.
struct LabelCase {
    const char* name;
    Prepare prepare;
    LauncherLabelOp label;
    const char* expected;
};

TEST(StateDisplay, Labels) {
    // The window height follows from width and aspect: 960 at 16:9 gives 540, 1280 at 4:3 gives
    // 960, and 1920 * 9 / 21 = 822.86 is cut to 822. Aspect indexes outside the default list go to
    // its nearest end, so -1 acts as 4:3, while 5 and 7 act as 21:9. A descriptor can replace a
    // default list, which is why the gba and nes rows read differently.
    const LabelCase cases[] = {
        {"window size default", [](LauncherContext* c) { c->settings.aspect_index = 1; }, launcher_window_size_label,
         "960 \xC3\x97 540"},
        {"window size ultrawide", [](LauncherContext* c) { c->window_width = 1920; c->settings.aspect_index = 5; },
         launcher_window_size_label, "1920 \xC3\x97 822"},
        {"window size 4:3", [](LauncherContext* c) { c->window_width = 1280; c->settings.aspect_index = -1; },
         launcher_window_size_label, "1280 \xC3\x97 960"},
        {"fullscreen above 2", [](LauncherContext* c) { c->settings.fullscreen_mode = 7; }, launcher_fullscreen_label,
         "Exclusive"},
        {"antialiasing 3", [](LauncherContext* c) { c->antialiasing = 3; }, launcher_antialiasing_label, "On"},
        {"antialiasing 8", [](LauncherContext* c) { c->antialiasing = 8; }, launcher_antialiasing_label, "8x"},
        {"supersampling 7", [](LauncherContext* c) { c->supersampling = 7; }, launcher_supersampling_label, "4x"},
        {"supersampling 0", [](LauncherContext*) {}, launcher_supersampling_label, "1x"},
        {"rewind interval 7", [](LauncherContext* c) { c->settings.rewind_interval = 7; },
         launcher_rewind_interval_label, "15"},
        {"rewind buffer 0", [](LauncherContext*) {}, launcher_rewind_buffer_label, "50"},
        {"rewind buffer 150", [](LauncherContext* c) { c->settings.rewind_buffer = 150; },
         launcher_rewind_buffer_label, "150"},
        {"fmv 0", [](LauncherContext*) {}, launcher_fmv_filter_label, "Bicubic"},
        {"present 0", [](LauncherContext*) {}, launcher_present_target_label, "Display refresh"},
        {"present 144", [](LauncherContext* c) { c->present_target_fps = 144; }, launcher_present_target_label,
         "144 fps"},
        {"vsync 0", [](LauncherContext*) {}, launcher_vsync_label, "On"},
        {"vsync adaptive", [](LauncherContext* c) { c->settings.vsync_mode = 3; }, launcher_vsync_label, "Adaptive"},
        {"sample rate", [](LauncherContext* c) { c->settings.sample_rate = 44100; }, launcher_sample_rate_label,
         "44100 Hz"},
        {"audio device empty", [](LauncherContext*) {}, launcher_audio_device_label, "(system default)"},
        {"screen layout without list", [](LauncherContext*) {}, launcher_screen_layout_label, "Default"},
        {"screen model default list", [](LauncherContext* c) { c->screen_model = 9; }, launcher_screen_model_label,
         "Trinitron"},
        {"screen model descriptor list", [](LauncherContext* c) { c->descriptor = platform_descriptor_find("gba"); },
         launcher_screen_model_label, "Raw"},
        {"texture filter without list", [](LauncherContext* c) { c->texture_filter = 1; },
         launcher_texture_filter_label, "Bilinear"},
        {"language without list", [](LauncherContext*) {}, launcher_language_label, ""},
        {"aspect default list past end", [](LauncherContext* c) { c->settings.aspect_index = 7; },
         launcher_aspect_label, "21:9 (Ultrawide)"},
        {"renderer fallback", [](LauncherContext* c) { c->settings.renderer_index = 3; },
         launcher_renderer_current_label, "OpenGL"},
        {"renderer of the nes descriptor",
         [](LauncherContext* c) { c->descriptor = platform_descriptor_find("nes"); c->settings.renderer_index = 0; },
         launcher_renderer_current_label, "Accelerated"},
    };
    for (const LabelCase& k : cases) {
        auto ctx = make_context();
        k.prepare(ctx.get());
        // The text is compared while ctx is still alive, so a label that points into the context
        // remains valid here.
        EXPECT_STREQ(k.label(ctx.get()), k.expected) << k.name;
    }
    // With no strength set by the test, the getter reports 50, the same value that switching
    // scanlines on stores in the table above.
    EXPECT_EQ(launcher_scanline_strength(make_context().get()), 50);
}

TEST(StateDisplay, AspectCyclesSkipWideRatiosTheHostDoesNotOffer) {
    auto ctx = make_context();
    // Bit n of the mask offers aspect index n. Mask 4 is bit 2 alone, so the step from 4:3 passes
    // over 16:9 and lands on 21:9, and the next one wraps to 4:3.
    ctx->aspect_mask = 4;
    launcher_cycle_aspect(ctx.get());
    EXPECT_STREQ(launcher_aspect_label(ctx.get()), "21:9 (Ultrawide)");
    launcher_cycle_aspect(ctx.get());
    EXPECT_STREQ(launcher_aspect_label(ctx.get()), "4:3 (Native)");

    ctx->aspect_mask = 0;
    launcher_cycle_aspect(ctx.get());
    EXPECT_EQ(ctx->settings.aspect_index, 0) << "no wide ratio offered";

    // Locked while fullscreen.
    ctx->aspect_mask = 6;
    // Mask 6 offers both wide ratios, so the lock is the one thing that can hold the index at 0 in
    // this step.
    ctx->aspect_lock = 1;
    ctx->aspect_lock_value = 1;
    ctx->settings.fullscreen_mode = 1;
    launcher_cycle_aspect(ctx.get());
    EXPECT_EQ(ctx->settings.aspect_index, 0);
    // Back in a window, with the lock fields untouched, the same call moves from 0 to 1.
    ctx->settings.fullscreen_mode = 0;
    launcher_cycle_aspect(ctx.get());
    EXPECT_EQ(ctx->settings.aspect_index, 1);

    // A host list wraps and a negative index steps from the first entry.
    const char* const labels[] = {"A", "B", "C"};
    // The context keeps a pointer to this array, so the array has to outlive the calls that read
    // it. The same holds for the lists in the tests below.
    ctx->aspect_labels = labels;
    ctx->aspect_count = 3;
    // Index -4 is treated as entry 0: the label is "A" and the cycle goes to 1, not to -3.
    ctx->settings.aspect_index = -4;
    EXPECT_STREQ(launcher_aspect_label(ctx.get()), "A");
    launcher_cycle_aspect(ctx.get());
    EXPECT_EQ(ctx->settings.aspect_index, 1);
    ctx->settings.aspect_index = 2;
    launcher_cycle_aspect(ctx.get());
    EXPECT_EQ(ctx->settings.aspect_index, 0);
}

TEST(StateDisplay, Renderers) {
    auto ctx = make_context();
    ctx->renderer_offer = 1;
    const char* const ids[] = {"gl", "vk"};
    const char* const labels[] = {"OpenGL", ""};
    ctx->renderer_ids = ids;
    ctx->renderer_labels = labels;
    ctx->renderer_count = 0;
    EXPECT_FALSE(launcher_renderer_offered(ctx.get())) << "ids with count 0 hide the choice";
    // The index is deliberately outside the list: a refused call leaves 5, whereas a clamping one
    // would change it.
    ctx->settings.renderer_index = 5;
    launcher_set_renderer(ctx.get(), 1);
    EXPECT_EQ(ctx->settings.renderer_index, 5);

    ctx->renderer_count = 2;
    EXPECT_TRUE(launcher_renderer_offered(ctx.get()));
    EXPECT_STREQ(launcher_renderer_label(ctx.get(), 1), "vk") << "empty label falls back to the id";
    // With ids present, an index past the end has an empty label, while the setter below clamps: 9
    // becomes 1, the last of two entries, and renderer_id follows to "vk".
    EXPECT_STREQ(launcher_renderer_label(ctx.get(), 2), "");
    launcher_set_renderer(ctx.get(), 9);
    EXPECT_EQ(ctx->settings.renderer_index, 1);
    EXPECT_STREQ(ctx->renderer_id, "vk");

    // A shader preset moves to the OpenGL output and re-syncs the id.
    ctx->shader_offer = 1;
    // Writing the field directly leaves renderer_id at "vk", so index and id disagree until the
    // preset call brings them back together.
    ctx->settings.renderer_index = 0;
    launcher_set_shader_preset(ctx.get(), "shaders/crt.glslp");
    EXPECT_EQ(ctx->settings.output_method, 2);
    EXPECT_EQ(ctx->settings.renderer_index, 1);
    EXPECT_STREQ(ctx->renderer_id, "vk");
    launcher_clear_shader_preset(ctx.get());
    EXPECT_STREQ(ctx->settings.shader_preset_path, "");

    // Labels only: the entry clamped into the list; the renderer thread
    // rows follow renderer 1.
    auto plain = make_context();
    // Without ids the label lookup clamps instead of returning an empty text: index 4 in a list of
    // one becomes entry 0.
    plain->renderer_labels = labels;
    plain->renderer_count = 1;
    EXPECT_EQ(launcher_renderer_count(plain.get()), 1);
    EXPECT_STREQ(launcher_renderer_label(plain.get(), 4), "OpenGL");
    plain->render_thread_offer = 1;
    plain->render_thread = 1;
    EXPECT_FALSE(launcher_present_thread_enabled(plain.get()));
    // Index 1 lies past the single label, yet the thread check accepts it, so that check goes by
    // the stored index and not by the clamped one.
    plain->settings.renderer_index = 1;
    EXPECT_TRUE(launcher_present_thread_enabled(plain.get()));
}

TEST(StateDisplay, ResolutionTextureAndScalingFilters) {
    auto ctx = make_context();
    const char* const res_labels[] = {"1x", "2x", "4x"};
    const int32_t res_values[] = {1, 2, 4};
    ctx->resolution_labels = res_labels;
    ctx->resolution_values = res_values;
    ctx->resolution_count = 3;
    // A filled list is not enough, because the offer flag decides.
    EXPECT_FALSE(launcher_resolution_offered(ctx.get()));
    ctx->resolution_offer = 1;
    // The context stores a value, not a list position. Since 3 is not among 1, 2 and 4, the index
    // is -1 and the label is empty.
    ctx->resolution_value = 3;
    EXPECT_EQ(launcher_resolution_index(ctx.get()), -1);
    EXPECT_STREQ(launcher_resolution_current_label(ctx.get()), "");
    // The setter takes a position. Position 3 is past the end and is ignored, so the stored value
    // stays 3, while position 2 below stores the value 4 and reads "4x".
    launcher_set_resolution(ctx.get(), 3);
    EXPECT_EQ(ctx->resolution_value, 3);
    launcher_set_resolution(ctx.get(), 2);
    EXPECT_STREQ(launcher_resolution_current_label(ctx.get()), "4x");

    const char* const tf_labels[] = {"Point", "Smooth", "xBR"};
    const int32_t tf_values[] = {10, 20, 30};
    // Labels are given first and values later, to show that a stored 20 cannot be matched to a
    // label without the value list.
    ctx->texture_filter_labels = tf_labels;
    ctx->texture_filter_count = 3;
    ctx->texture_filter = 20;
    EXPECT_STREQ(launcher_texture_filter_label(ctx.get()), "Point") << "no values: the first label";
    launcher_cycle_texture_filter(ctx.get());
    EXPECT_EQ(ctx->texture_filter, 20) << "no values: unchanged";
    ctx->texture_filter_values = tf_values;
    EXPECT_STREQ(launcher_texture_filter_label(ctx.get()), "Smooth");
    // The last value wraps to the first, 30 to 10. The unknown 99 below also goes to 10: it lands
    // on the first entry and does not step on to the second.
    ctx->texture_filter = 30;
    launcher_cycle_texture_filter(ctx.get());
    EXPECT_EQ(ctx->texture_filter, 10);
    ctx->texture_filter = 99;
    launcher_cycle_texture_filter(ctx.get());
    EXPECT_EQ(ctx->texture_filter, 10);

    launcher_cycle_scaling_filter(ctx.get());
    EXPECT_STREQ(launcher_scaling_filter_label(ctx.get()), "Nearest") << "needs the offer";
    ctx->scaling_filter_offer = 1;
    // The fourth entry repeats the first, which proves that the cycle closes after three modes.
    const char* order[] = {"Linear", "Sharp fractional", "Nearest", "Linear"};
    for (const char* expected : order) {
        launcher_cycle_scaling_filter(ctx.get());
        EXPECT_STREQ(launcher_scaling_filter_label(ctx.get()), expected);
    }
    // This step moves from Linear to Sharp fractional, so the toggle starts with sharp on and has
    // something to clear. The two settings together encode three modes, and linear and sharp must
    // not both be on.
    launcher_cycle_scaling_filter(ctx.get());
    launcher_toggle_linear_filter(ctx.get());
    EXPECT_EQ(ctx->settings.linear_filter, 1);
    EXPECT_EQ(ctx->sharp_fractional, 0) << "linear on clears sharp";
}

TEST(StateDisplay, TextCopiesAreCut) {
    auto ctx = make_context();
    // The 300 characters are longer than the field, which keeps 127 and leaves room for the
    // terminator. The pack path below is cut from 600 to 511 in the same way.
    std::string long_name(300, 'x');
    launcher_set_audio_device(ctx.get(), long_name.c_str());
    EXPECT_EQ(strlen(ctx->audio_device), 127u);
    // Null is accepted and clears the stored name.
    launcher_set_audio_device(ctx.get(), nullptr);
    EXPECT_STREQ(ctx->audio_device, "");
    launcher_set_hd_pack_path(ctx.get(), std::string(600, 'p').c_str());
    EXPECT_EQ(strlen(ctx->hd_pack_path), 511u);

    ctx->solar_offer = 1;
    // Blanks are trimmed before the cut to 15 characters. Cutting first would spend three places
    // on the leading blanks and keep just 12 digits.
    launcher_set_solar_postal_code(ctx.get(), " \t 12345678901234567890 \t");
    EXPECT_STREQ(ctx->solar_postal_code, "123456789012345");
    // A cut never splits a code point: six 2-byte letters do not fit in 7.
    launcher_set_solar_country(ctx.get(), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    // Four letters take 8 bytes. Three fill 6 of the 7 available, and the last byte stays unused
    // because it could hold just half a letter.
    EXPECT_STREQ(ctx->solar_country, "\xC3\xA9\xC3\xA9\xC3\xA9");
    launcher_set_solar_country(ctx.get(), nullptr);
    EXPECT_STREQ(ctx->solar_country, "");
}

TEST(StateDisplay, LanguagesAndScreenLayouts) {
    auto ctx = make_context();
    // With no lists set, both cycles must return without changing the index; a wrap by a count of
    // 0 would divide by zero.
    launcher_cycle_language(ctx.get());
    launcher_cycle_screen_layout(ctx.get());
    EXPECT_EQ(ctx->language_index, 0);
    EXPECT_EQ(ctx->screen_layout, 0);
    const char* const langs[] = {"English", "Deutsch"};
    ctx->languages = langs;
    ctx->language_count = 2;
    // Index 1 is the last of two languages, so the cycle wraps to "English".
    ctx->language_index = 1;
    launcher_cycle_language(ctx.get());
    EXPECT_STREQ(launcher_language_label(ctx.get()), "English");
    ctx->screen_layouts = langs;
    ctx->screen_layout_count = 2;
    // A negative layout counts as entry 0, so one step gives 1.
    ctx->screen_layout = -1;
    launcher_cycle_screen_layout(ctx.get());
    EXPECT_EQ(ctx->screen_layout, 1);
    ctx->screen_model = 6;
    ctx->descriptor = platform_descriptor_find("gb");
    launcher_cycle_screen_model(ctx.get());
    EXPECT_EQ(ctx->screen_model, 0) << "7 models wrap";
}

// A provider with three features: one disabled that forces VSync, one
// enabled without, one enabled that forces it with no label.
int32_t fake_count(void*) { return 3; }
// Fills one feature from its index: 0 is disabled but forces VSync, 1 is enabled and does not, and
// 2 is enabled and does. The first callback parameter is unused.
int32_t fake_feature(void*, int32_t index, ModFeatureInfo* out) {
    // Zeroing first leaves features 1 and 2 with an empty label, which the id fallback in the test
    // depends on.
    memset(out, 0, sizeof(*out));
    snprintf(out->feature_id, sizeof(out->feature_id), "feature%d", index);
    if (index == 0) snprintf(out->label, sizeof(out->label), "Off one");
    out->enabled = index != 0;
    out->forces_vsync = index != 1;
    return 1;
}

TEST(StateDisplay, VsyncForcedByTheFirstEnabledFeature) {
    auto ctx = make_context();
    // Without a provider there is nothing to ask, and the answer is null rather than an empty
    // text.
    EXPECT_EQ(launcher_vsync_forced_by(ctx.get()), nullptr);
    ModProvider provider = {};
    provider.provider_feature_count = fake_count;
    provider.provider_feature_get = fake_feature;
    // The context stores the address of a local, so the provider must live through the query that
    // follows.
    ctx->mod_provider = &provider;
    const char* by = launcher_vsync_forced_by(ctx.get());
    ASSERT_NE(by, nullptr);
    // Feature 0 is passed over because it is disabled and feature 1 because it does not force
    // VSync. Feature 2 has no label, so its id is returned.
    EXPECT_STREQ(by, "feature2");
}

TEST(StateDisplay, OptionLabelsWalkACopyAndLeaveTheContextAlone) {
    auto ctx = make_context();
    ctx->rewind_offer = 1;
    ctx->settings.rewind_interval = 8;
    ctx->window_width = 1000;
    // Taken after the setup above, so any byte that differs later was changed by a label walk.
    auto before = std::make_unique<LauncherContext>(*ctx);
    std::vector<std::string> seen;
    // The lambda captures nothing so that it fits a plain callback, and the vector travels through
    // the user pointer. Each label is copied into a string, so the list does not depend on how
    // long the label's own storage stays unchanged.
    auto collect = [](const char* label, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(label); };
    int n = launcher_option_labels(ctx.get(), launcher_cycle_rewind_interval, launcher_rewind_interval_label, collect,
                                   &seen);
    EXPECT_EQ(n, 6);
    // The walk starts at the current value and follows the cycle past its wrap from 30 to 1. After
    // 4 comes 8 again, which ends it at six labels.
    EXPECT_EQ(seen, (std::vector<std::string>{"8", "12", "15", "30", "1", "4"}));
    EXPECT_EQ(memcmp(before.get(), ctx.get(), sizeof(LauncherContext)), 0);

    // The collector appends, so the labels of the first walk have to go.
    seen.clear();
    n = launcher_option_labels(ctx.get(), launcher_cycle_window_width, launcher_window_size_label, collect, &seen);
    // 1000 is not a list value: its label, then the four widths.
    EXPECT_EQ(n, 5);
    // At 4:3 the height is 1000 * 3 / 4 = 750. The cycle cannot come back to 1000, so the walk has
    // to stop at a repeat of a later label; comparing with the first one alone would run on to the
    // limit.
    EXPECT_EQ(seen.front(), "1000 \xC3\x97 750");
    EXPECT_EQ(memcmp(before.get(), ctx.get(), sizeof(LauncherContext)), 0);

    // An option that never repeats stops at 64 cells.
    n = launcher_option_labels(ctx.get(), [](LauncherContext* c) { c->settings.sample_rate++; },
                               launcher_sample_rate_label, nullptr, nullptr);
    // Each step gives a new rate and so a new label, and no repeat can end the walk. The null
    // callback is allowed: labels are then counted without being reported.
    EXPECT_EQ(n, 64);
    // The 64 increments were made on the copy, so the context's own rate is still 0.
    EXPECT_EQ(ctx->settings.sample_rate, 0);
    // A null context gives a count of 0.
    EXPECT_EQ(launcher_option_labels(nullptr, launcher_cycle_window_width, launcher_window_size_label, nullptr, nullptr), 0);
}

}  // namespace
