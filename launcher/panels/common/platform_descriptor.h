// The records that make one launcher design serve several console systems:
// a static descriptor per system, the panel table, and the driver's style.
// All plain data; the driver fills the style and the context, the panels
// only read these.
#pragma once
#include <cstdint>

struct LauncherContext;
struct LauncherStyle;
struct DiscCheckResult;

struct PlatformButton {
    const char* label;
    int32_t index;  // the button's number in the pad word and the binding files
};

struct PadVariant {
    int32_t variant_id;
    const char* label;
    int32_t variant_buttons;
};

typedef void (*LauncherPakRowDraw)(LauncherContext* ctx, const LauncherStyle* style, int player);

struct PakKind {
    int32_t kind;
    const char* label;
    LauncherPakRowDraw row_draw;  // none: the kind has no row of its own
};
constexpr int kPakKindCount = 2;
extern const PakKind g_pak_kinds[kPakKindCount];

constexpr int kPlatformSystemFlags = 18;

struct PlatformDescriptor {
    const char* id;
    const char* title;
    const char* alt_id;
    const char* media_word;
    const PlatformButton* buttons;
    int32_t button_count;
    const char* pad_image;
    const char* pad_image_analog;
    const char* pad_image_digital;
    int32_t max_players;
    int32_t pad_variant_choice;
    int32_t keyboard_slots;  // 0 counts as 1
    const PadVariant* variants;
    int32_t variant_count;
    int32_t gamepad_bindings;
    const int32_t* binding_grid_order;
    int32_t binding_grid_columns;
    int32_t binding_grid_rows;
    int32_t all_player_slots;
    int32_t save_kind;  // 0 none, 1 battery-save import, 2 memory cards
    int32_t save_slots;
    bool (*hotkey_slot_test)(const LauncherContext* ctx, int slot);
    int32_t system_flags[kPlatformSystemFlags];
    int32_t disc_media;
    bool (*disc_check_hook)(const LauncherContext* ctx, DiscCheckResult* verdict);
    int32_t hotkey_mask;
    const char* const* panels_tab0;  // none-terminated panel ids
    const char* const* panels_tab1;
    const char* const* panels_tab2;
    const char* const* screen_models;
    int32_t screen_model_count;
    const char* const* file_patterns;
    int32_t file_pattern_count;
    const char* file_dialog_label;
    const char* const* renderer_names;  // two texts
    int32_t fixed_sample_rate;
    const char* brand_image;
    const char* wordmark_image;
    uint64_t game_file_limit = 0;  // largest game file read whole, in bytes; 0: kGameFileDefaultLimit
};

constexpr int kPlatformDescriptorCount = 11;
// In table order: snes, psx, n64, nes, gb, gbc, gba, nds, vb, smsgg, genesis.
extern const PlatformDescriptor g_platform_descriptors[kPlatformDescriptorCount];
// The descriptor whose id is the given text; none for an unknown id.
const PlatformDescriptor* platform_descriptor_find(const char* id);

struct LauncherColour {
    float r, g, b, a;
};

struct LauncherStyle {
    LauncherColour accent_colour;
    LauncherColour header_colour;
    LauncherColour text_colour;
    LauncherColour muted_colour;
    LauncherColour ok_colour;
    LauncherColour warn_colour;
    LauncherColour free_colour;
    LauncherColour free_hover_colour;
    LauncherColour outline_colour;
    LauncherColour selected_text_colour;
    // The box-art placeholder's body, label area, grooves and window.
    LauncherColour art_body_colour;
    LauncherColour art_label_colour;
    LauncherColour art_groove_colour;
    LauncherColour art_window_colour;
    float item_spacing;
    float column_gap;
    float label_gap;
    float frame_rounding;
};

struct LauncherPanel {
    const char* panel_id;  // none ends the table
    int32_t tab;
    int32_t column;
    bool (*visible)(const LauncherContext* ctx);  // none: visible whenever listed
    void (*draw)(LauncherContext* ctx, const LauncherStyle* style);
};

constexpr int kLauncherPanelCount = 12;
extern const LauncherPanel g_launcher_panels[kLauncherPanelCount + 1];

// Set by the driver: section headers reach the style through it.
extern const LauncherStyle* g_launcher_style;
// Layout flags the driver sets before a frame.
extern bool g_launcher_game_fixed;    // false at start
extern bool g_launcher_fixed_panels;  // true at start
// True only while the save panel draws its cards.
extern bool g_launcher_cards_fill;
