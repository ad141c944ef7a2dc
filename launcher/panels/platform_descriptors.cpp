// The eleven console systems the launcher design serves, and the tables
// their descriptors point to.
#include <cstring>

#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/pages/launcher_pages.h"

namespace {

// The number beside each name equals its position in the table, so row 4 is "A". The snes, nds and
// smsgg descriptors all point here, and kSnesKeyRows in binding_glue.cpp maps these rows in this
// same order; a reordering here has to be matched there and reaches all three systems.
const PlatformButton kSnesButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};
// Rows 0 to 15 are the digital buttons and rows 16 to 23 the four directions of each stick. The 24
// rows must agree with kPsxRows in binding_glue.cpp, which fills one label per row by position.
const PlatformButton kPsxButtons[] = {
    {"Up", 0},           {"Down", 1},          {"Left", 2},          {"Right", 3},
    {"Triangle", 4},     {"Circle", 5},        {"Cross", 6},         {"Square", 7},
    {"L1", 8},           {"L2", 9},            {"R1", 10},           {"R2", 11},
    {"L3", 12},          {"R3", 13},           {"Start", 14},        {"Select", 15},
    {"L-Stick Up", 16},  {"L-Stick Down", 17}, {"L-Stick Left", 18}, {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21}, {"R-Stick Left", 22}, {"R-Stick Right", 23},
};
// Unlike the other pads this table begins with the face buttons, and the D-pad only starts at row
// 4. The row number is what the binding code uses, so the on-screen order is changed through
// kN64Grid and not by moving rows here. kN64Rows in binding_glue.cpp repeats the count of 18.
const PlatformButton kN64Buttons[] = {
    {"A", 0},           {"B", 1},           {"Z", 2},           {"Start", 3},        {"D-Pad Up", 4},
    {"D-Pad Down", 5},  {"D-Pad Left", 6},  {"D-Pad Right", 7}, {"L", 8},            {"R", 9},
    {"C-Up", 10},       {"C-Down", 11},     {"C-Left", 12},     {"C-Right", 13},     {"Stick Up", 14},
    {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17},
};
// NES and Game Boy share one pad layout.
const PlatformButton kNesButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7},
};
// The same order as the SNES pad without X and Y, which shifts L from row 8 to row 6. kGbaKeyRows
// in binding_glue.cpp bridges that gap and has to keep ten entries in this order.
const PlatformButton kGbaButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
    {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9},
};
// This pad has two direction crosses, so the first word names the cross and the second the
// direction: "Left Right" is right on the left cross.
const PlatformButton kVbButtons[] = {
    {"Left Up", 0},  {"Left Down", 1},  {"Left Left", 2},  {"Left Right", 3},  {"Right Up", 4},
    {"Right Down", 5}, {"Right Left", 6}, {"Right Right", 7}, {"A", 8},          {"B", 9},
    {"L", 10},       {"R", 11},         {"Start", 12},     {"Select", 13},
};
// The order carries meaning: the first eight rows, Up to Start, are the whole 3-button pad, and
// the 6-button pad adds X, Y, Z and Mode after them. Inserting a row before Start would break the
// count of 8 in kGenesisVariants.
const PlatformButton kGenesisButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},  {"B", 5},
    {"C", 6},  {"Start", 7}, {"X", 8},   {"Y", 9},     {"Z", 10}, {"Mode", 11},
};

// The last number is how many leading rows of kGenesisButtons the variant has: 8 ends after Start,
// 12 takes in the whole table. The first number equals the entry's position.
const PadVariant kGenesisVariants[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

// Each value is a row of kSnesButtons. The order is the table's own, and its 12 entries fill the 3
// by 4 grid the snes descriptor gives.
const int32_t kSnesGrid[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Puts the D-pad rows 4 to 7 first, then A, B, Z and Start, the stick, the C buttons and last L
// and R. Every row from 0 to 17 occurs exactly once, and the 18 entries match the descriptor's 3
// columns by 6 rows; a new button needs an entry here and a larger grid.
const int32_t kN64Grid[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};

// The gb and gbc descriptors share this list, so a name added or moved here changes both systems.
// Its length reaches them through rows(), so no count needs editing by hand.
const char* const kGbScreenModels[] = {"DMG",           "Game Boy Pocket", "Game Boy Light",
                                       "Black & White", "Amber (Phosphor)", "Super Game Boy",
                                       "Super Game Boy (No Border)"};
// Used by the gba descriptor alone, with the count again taken by rows().
const char* const kGbaScreenModels[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
// No descriptor sets a count for this table and it has no closing nullptr, so its length of two
// does not travel with it. Code that reads renderer_names has to know the length, which matters
// when a name is added.
const char* const kNesRendererNames[] = {"Accelerated", "Software"};

// The panel lists end with nullptr because the descriptors give them no count; a list without it
// would have no recognisable end. Eight of the eleven systems use this one, so a panel for a
// single system belongs in a list of its own, as the next three show.
const char* const kTab0Plain[] = {"game", "controller", nullptr};
// The plain list plus "save"; the psx descriptor also has two save slots.
const char* const kTab0Psx[] = {"game", "controller", "save", nullptr};
// Adds "tpak" for the n64 descriptor, the counterpart of the Transfer Pak row in g_pak_kinds.
const char* const kTab0N64[] = {"game", "controller", "tpak", nullptr};
// Used by nds alone. It has no "save" entry, in keeping with that descriptor's save_kind and
// save_slots of 0.
const char* const kTab0Nds[] = {"game", "controller", "identity", nullptr};
// A list naming "hotkeys" goes with a nonzero hotkey_mask in each descriptor that uses it, and a
// list without it goes with a mask of 0. Keep the two in step when a system changes its list; this
// one serves snes, vb and smsgg.
const char* const kTab1Hotkeys[] = {"video", "audio", "hotkeys", nullptr};
// The longest of the second-tab lists together with kTab1Gba: five panels and the terminator.
const char* const kTab1Psx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
// Used by n64 and genesis, whose hotkey masks are both 0.
const char* const kTab1Plain[] = {"video", "audio", nullptr};
// Shared by nes, gb and gbc, so an edit here reaches all three.
const char* const kTab1System[] = {"video", "audio", "system", nullptr};
// The only list with the "solar" panel, and it belongs to gba alone.
const char* const kTab1Gba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
// Has "input" like the psx list but no "hotkeys", which fits the nds mask of 0.
const char* const kTab1Nds[] = {"video", "audio", "input", nullptr};
// All eleven descriptors point here, so a panel added to this list appears in the third list of
// every system.
const char* const kTab2[] = {"controller_config", nullptr};

// By the picker's rule only the part after the file name's last dot counts and letter case does
// not, so "GAME.SFC" fits "*.sfc" while "game.sfc.zip" does not. The dialog label in the
// descriptor is separate text and has to be edited along with the patterns.
const char* const kSnesPatterns[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
// Besides disc images the list admits "*.sbi", so a file chosen with it is not necessarily a disc.
const char* const kPsxPatterns[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char* const kN64Patterns[] = {"*.z64", "*.n64", "*.v64"};
const char* const kNesPatterns[] = {"*.nes"};
// Shared by gb and gbc, so both systems accept the same files and the extension does not tell
// which of the two was meant.
const char* const kGbPatterns[] = {"*.gb", "*.gbc", "*.sgb"};
// "*.bin" also stands in the PlayStation, Virtual Boy and Genesis lists, so that extension alone
// cannot identify a system.
const char* const kGbaPatterns[] = {"*.gba", "*.agb", "*.bin"};
const char* const kNdsPatterns[] = {"*.nds", "*.srl"};
const char* const kVbPatterns[] = {"*.vb", "*.vboy", "*.bin"};
const char* const kGenesisPatterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};

// Takes the array by reference so that the compiler deduces N, giving 24 for kPsxButtons. A plain
// pointer or nullptr does not compile here, which keeps a wrong size out of the table; descriptors
// without a list therefore write the count 0 themselves.
template <typename T, size_t N>
constexpr int32_t rows(const T (&)[N]) {
    // N is a size_t, so the conversion to the signed 32-bit result is spelled out. The largest
    // table here has 24 rows, far below any overflow.
    return static_cast<int32_t>(N);
}

}  // namespace

// The first number equals the entry's index. "None" has no picker function, so the pointer must be
// tested before it is called. Raising kPakKindCount without adding a row would leave a zero-filled
// entry at the end, while too many rows fail to compile.
const PakKind g_pak_kinds[kPakKindCount] = {
    {0, "None", nullptr},
    {1, "Transfer Pak", launcher_tpak_pick_cartridge},
};

// system_flags: words numbered 1 to 18 in the table below are index 0 to 17.
const PlatformDescriptor g_platform_descriptors[kPlatformDescriptorCount] = {
    {.id = "snes", .title = "SUPER NINTENDO", .alt_id = nullptr, .media_word = "ROM",
     .buttons = kSnesButtons, .button_count = rows(kSnesButtons),
     .pad_image = "pad.tga", .pad_image_analog = nullptr, .pad_image_digital = nullptr,
     .max_players = 2, .pad_variant_choice = 0, .keyboard_slots = 1, .variants = nullptr, .variant_count = 0,
     .gamepad_bindings = 1, .binding_grid_order = kSnesGrid, .binding_grid_columns = 3, .binding_grid_rows = 4,
     .all_player_slots = 0, .save_kind = 1, .save_slots = 1, .hotkey_slot_test = nullptr,
     .system_flags = {1, 1, 1, 1}, .disc_media = 0, .disc_check_hook = nullptr, .hotkey_mask = 0xC7FF,
     .panels_tab0 = kTab0Plain, .panels_tab1 = kTab1Hotkeys, .panels_tab2 = kTab2,
     .screen_models = nullptr, .screen_model_count = 0,
     .file_patterns = kSnesPatterns, .file_pattern_count = rows(kSnesPatterns),
     .file_dialog_label = "SNES ROM (.sfc .smc .fig .swc)", .renderer_names = nullptr, .fixed_sample_rate = 0,
     .brand_image = nullptr, .wordmark_image = nullptr},
    {.id = "psx", .title = "PLAYSTATION", .alt_id = "psx", .media_word = "Disc",
     .buttons = kPsxButtons, .button_count = rows(kPsxButtons),
     .pad_image = "pad.tga", .pad_image_analog = "pad_analog.tga", .pad_image_digital = "pad_digital.tga",
     .max_players = 8, .pad_variant_choice = 1, .keyboard_slots = 2, .variants = nullptr, .variant_count = 0,
     .gamepad_bindings = 0, .binding_grid_order = nullptr, .binding_grid_columns = 0, .binding_grid_rows = 0,
     .all_player_slots = 0, .save_kind = 2, .save_slots = 2, .hotkey_slot_test = nullptr,
     .system_flags = {0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1}, .disc_media = 1, .disc_check_hook = nullptr,
     .hotkey_mask = 0x2C391,
     .panels_tab0 = kTab0Psx, .panels_tab1 = kTab1Psx, .panels_tab2 = kTab2,
     .screen_models = nullptr, .screen_model_count = 0,
     .file_patterns = kPsxPatterns, .file_pattern_count = rows(kPsxPatterns),
     .file_dialog_label = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)", .renderer_names = nullptr,
     .fixed_sample_rate = 1, .brand_image = "brand_psx.tga", .wordmark_image = nullptr},
    {.id = "n64", .title = "NINTENDO 64", .alt_id = "n64", .media_word = "ROM",
     .buttons = kN64Buttons, .button_count = rows(kN64Buttons),
     .pad_image = "pad_n64.tga", .pad_image_analog = nullptr, .pad_image_digital = nullptr,
     .max_players = 4, .pad_variant_choice = 0, .keyboard_slots = 1, .variants = nullptr, .variant_count = 0,
     .gamepad_bindings = 1, .binding_grid_order = kN64Grid, .binding_grid_columns = 3, .binding_grid_rows = 6,
     .all_player_slots = 1, .save_kind = 1, .save_slots = 1, .hotkey_slot_test = nullptr,
     .system_flags = {0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1}, .disc_media = 0, .disc_check_hook = nullptr,
     .hotkey_mask = 0,
     .panels_tab0 = kTab0N64, .panels_tab1 = kTab1Plain, .panels_tab2 = kTab2,
     .screen_models = nullptr, .screen_model_count = 0,
     .file_patterns = kN64Patterns, .file_pattern_count = rows(kN64Patterns),
     .file_dialog_label = "N64 ROM (.z64 .n64 .v64)", .renderer_names = nullptr, .fixed_sample_rate = 0,
     .brand_image = "", .wordmark_image = "wordmark_n64.tga"},
    {.id = "nes", .title = "NINTENDO ENTERTAINMENT SYSTEM", .alt_id = "nes", .media_word = "ROM",
     .buttons = kNesButtons, .button_count = rows(kNesButtons),
     .pad_image = "pad_nes.tga", .pad_image_analog = nullptr, .pad_image_digital = nullptr,
     .max_players = 4, .pad_variant_choice = 0, .keyboard_slots = 0, .variants = nullptr, .variant_count = 0,
     .gamepad_bindings = 0, .binding_grid_order = nullptr, .binding_grid_columns = 0, .binding_grid_rows = 0,
     .all_player_slots = 0, .save_kind = 1, .save_slots = 1, .hotkey_slot_test = nullptr,
     .system_flags = {1, 1, 1, 1}, .disc_media = 0, .disc_check_hook = nullptr, .hotkey_mask = 0,
     .panels_tab0 = kTab0Plain, .panels_tab1 = kTab1System, .panels_tab2 = kTab2,
     .screen_models = nullptr, .screen_model_count = 0,
     .file_patterns = kNesPatterns, .file_pattern_count = rows(kNesPatterns),
     .file_dialog_label = "NES ROM (.nes)", .renderer_names = kNesRendererNames, .fixed_sample_rate = 1,
     .brand_image = "brand_nes.tga", .wordmark_image = nullptr},
    {.id = "gb", .title = "GAME BOY", .alt_id = "gb", .media_word = "ROM",
     .buttons = kNesButtons, .button_count = rows(kNesButtons),
     .pad_image = "pad_gb.tga", .pad_image_analog = nullptr, .pad_image_digital = nullptr,
     .max_players = 1, .pad_variant_choice = 0, .keyboard_slots = 2, .variants = nullptr, .variant_count = 0,
     .gamepad_bindings = 0, .binding_grid_order = nullptr, .binding_grid_columns = 0, .binding_grid_rows = 0,
     .all_player_slots = 0, .save_kind = 1, .save_slots = 1, .hotkey_slot_test = nullptr,
     .system_flags = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, .disc_media = 0, .disc_check_hook = nullptr,
     .hotkey_mask = 0,
     .panels_tab0 = kTab0Plain, .panels_tab1 = kTab1System, .panels_tab2 = kTab2,
     .screen_models = kGbScreenModels, .screen_model_count = rows(kGbScreenModels),
     .file_patterns = kGbPatterns, .file_pattern_count = rows(kGbPatterns),
     .file_dialog_label = "Game Boy ROM (.gb/.gbc)", .renderer_names = nullptr, .fixed_sample_rate = 0,
     .brand_image = "brand_gb.tga", .wordmark_image = nullptr},
    {.id = "gbc", .title = "GAME BOY COLOR", .alt_id = "gbc", .media_word = "ROM",
     .buttons = kNesButtons, .button_count = rows(kNesButtons),
     .pad_image = "pad_gbc.tga", .pad_image_analog = nullptr, .pad_image_digital = nullptr,
     .max_players = 1, .pad_variant_choice = 0, .keyboard_slots = 2, .variants = nullptr, .variant_count = 0,
     .gamepad_bindings = 0, .binding_grid_order = nullptr, .binding_grid_columns = 0, .binding_grid_rows = 0,
     .all_player_slots = 0, .save_kind = 1, .save_slots = 1, .hotkey_slot_test = nullptr,
     .system_flags = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, .disc_media = 0, .disc_check_hook = nullptr,
     .hotkey_mask = 0,
     .panels_tab0 = kTab0Plain, .panels_tab1 = kTab1System, .panels_tab2 = kTab2,
     .screen_models = kGbScreenModels, .screen_model_count = rows(kGbScreenModels),
     .file_patterns = kGbPatterns, .file_pattern_count = rows(kGbPatterns),
     .file_dialog_label = "Game Boy Color ROM (.gbc/.gb)", .renderer_names = nullptr, .fixed_sample_rate = 0,
     .brand_image = "brand_gbc.tga", .wordmark_image = nullptr},
    {.id = "gba", .title = "GAME BOY ADVANCE", .alt_id = "gba", .media_word = "ROM",
     .buttons = kGbaButtons, .button_count = rows(kGbaButtons),
     .pad_image = "pad_gba.tga", .pad_image_analog = nullptr, .pad_image_digital = nullptr,
     .max_players = 1, .pad_variant_choice = 0, .keyboard_slots = 0, .variants = nullptr, .variant_count = 0,
     .gamepad_bindings = 0, .binding_grid_order = nullptr, .binding_grid_columns = 0, .binding_grid_rows = 0,
     .all_player_slots = 0, .save_kind = 1, .save_slots = 1, .hotkey_slot_test = nullptr,
     .system_flags = {1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, .disc_media = 0, .disc_check_hook = nullptr,
     .hotkey_mask = 0x3F5,
     .panels_tab0 = kTab0Plain, .panels_tab1 = kTab1Gba, .panels_tab2 = kTab2,
     .screen_models = kGbaScreenModels, .screen_model_count = rows(kGbaScreenModels),
     .file_patterns = kGbaPatterns, .file_pattern_count = rows(kGbaPatterns),
     .file_dialog_label = "Game Boy Advance ROM (.gba)", .renderer_names = nullptr, .fixed_sample_rate = 0,
     .brand_image = nullptr, .wordmark_image = nullptr},
    {.id = "nds", .title = "NINTENDO DS", .alt_id = "nds", .media_word = "ROM",
     .buttons = kSnesButtons, .button_count = rows(kSnesButtons),
     .pad_image = "pad_nds.tga", .pad_image_analog = nullptr, .pad_image_digital = nullptr,
     .max_players = 1, .pad_variant_choice = 0, .keyboard_slots = 0, .variants = nullptr, .variant_count = 0,
     .gamepad_bindings = 0, .binding_grid_order = nullptr, .binding_grid_columns = 0, .binding_grid_rows = 0,
     .all_player_slots = 0, .save_kind = 0, .save_slots = 0, .hotkey_slot_test = nullptr,
     .system_flags = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1}, .disc_media = 0, .disc_check_hook = nullptr,
     .hotkey_mask = 0,
     .panels_tab0 = kTab0Nds, .panels_tab1 = kTab1Nds, .panels_tab2 = kTab2,
     .screen_models = nullptr, .screen_model_count = 0,
     .file_patterns = kNdsPatterns, .file_pattern_count = rows(kNdsPatterns),
     .file_dialog_label = "Nintendo DS ROM (.nds .srl)", .renderer_names = nullptr, .fixed_sample_rate = 1,
     .brand_image = "brand_nds.tga", .wordmark_image = nullptr, .game_file_limit = 512ull << 20},
    {.id = "vb", .title = "VIRTUAL BOY", .alt_id = nullptr, .media_word = "ROM",
     .buttons = kVbButtons, .button_count = rows(kVbButtons),
     .pad_image = "pad.tga", .pad_image_analog = nullptr, .pad_image_digital = nullptr,
     .max_players = 4, .pad_variant_choice = 0, .keyboard_slots = 1, .variants = nullptr, .variant_count = 0,
     .gamepad_bindings = 1, .binding_grid_order = nullptr, .binding_grid_columns = 0, .binding_grid_rows = 0,
     .all_player_slots = 0, .save_kind = 1, .save_slots = 1, .hotkey_slot_test = nullptr,
     .system_flags = {1, 1, 1}, .disc_media = 0, .disc_check_hook = nullptr, .hotkey_mask = 0x7FF,
     .panels_tab0 = kTab0Plain, .panels_tab1 = kTab1Hotkeys, .panels_tab2 = kTab2,
     .screen_models = nullptr, .screen_model_count = 0,
     .file_patterns = kVbPatterns, .file_pattern_count = rows(kVbPatterns),
     .file_dialog_label = "Virtual Boy ROM (.vb .vboy .bin)", .renderer_names = nullptr, .fixed_sample_rate = 0,
     .brand_image = nullptr, .wordmark_image = nullptr},
    {.id = "smsgg", .title = "MASTER SYSTEM", .alt_id = nullptr, .media_word = "ROM",
     .buttons = kSnesButtons, .button_count = rows(kSnesButtons),
     .pad_image = "pad.tga", .pad_image_analog = nullptr, .pad_image_digital = nullptr,
     .max_players = 2, .pad_variant_choice = 0, .keyboard_slots = 0, .variants = nullptr, .variant_count = 0,
     .gamepad_bindings = 0, .binding_grid_order = nullptr, .binding_grid_columns = 0, .binding_grid_rows = 0,
     .all_player_slots = 0, .save_kind = 0, .save_slots = 0, .hotkey_slot_test = nullptr,
     .system_flags = {1, 0, 1}, .disc_media = 0, .disc_check_hook = nullptr, .hotkey_mask = 0x7FF,
     .panels_tab0 = kTab0Plain, .panels_tab1 = kTab1Hotkeys, .panels_tab2 = kTab2,
     .screen_models = nullptr, .screen_model_count = 0,
     .file_patterns = nullptr, .file_pattern_count = 0,
     .file_dialog_label = nullptr, .renderer_names = nullptr, .fixed_sample_rate = 0,
     .brand_image = nullptr, .wordmark_image = nullptr},
    {.id = "genesis", .title = "SEGA GENESIS", .alt_id = "genesis", .media_word = "ROM",
     .buttons = kGenesisButtons, .button_count = rows(kGenesisButtons),
     .pad_image = "pad_genesis.tga", .pad_image_analog = nullptr, .pad_image_digital = nullptr,
     .max_players = 4, .pad_variant_choice = 1, .keyboard_slots = 1, .variants = kGenesisVariants,
     .variant_count = rows(kGenesisVariants),
     .gamepad_bindings = 1, .binding_grid_order = nullptr, .binding_grid_columns = 0, .binding_grid_rows = 0,
     .all_player_slots = 0, .save_kind = 1, .save_slots = 1, .hotkey_slot_test = nullptr,
     .system_flags = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, .disc_media = 0,
     .disc_check_hook = nullptr, .hotkey_mask = 0,
     .panels_tab0 = kTab0Plain, .panels_tab1 = kTab1Plain, .panels_tab2 = kTab2,
     .screen_models = nullptr, .screen_model_count = 0,
     .file_patterns = kGenesisPatterns, .file_pattern_count = rows(kGenesisPatterns),
     .file_dialog_label = "Sega Genesis ROM (.bin/.md/.gen/.smd)", .renderer_names = nullptr,
     .fixed_sample_rate = 0, .brand_image = "brand_genesis.tga", .wordmark_image = nullptr},
};

// Looks a system up by its id with a linear scan, which is enough for eleven rows. The result
// points into the constant table: it stays valid for the whole run and must not be freed.
const PlatformDescriptor* platform_descriptor_find(const char* id) {
    // A missing id gives the same answer as an unknown one, and strcmp could not take the null.
    if (!id) return nullptr;
    // Each row needs a non-null id, because strcmp reads it unchecked. If kPlatformDescriptorCount
    // were larger than the number of rows written above, the scan would reach entries that have
    // none.
    for (const PlatformDescriptor& d : g_platform_descriptors) {
        // The match is exact and includes letter case: "psx" is found, "PSX" is not. alt_id is not
        // consulted, and where it is set it equals id.
        if (strcmp(d.id, id) == 0) return &d;
    }
    // Callers have to expect null for an id that is not in the table.
    return nullptr;
}
