// The platform profile table: for each console system the id words that
// name it and the profile fields it fills. Only "snes" is asked for by this
// title; the other rows are data for the shared launcher driver.
#include "launcher/launcher.h"

#include "runtime/common/text.h"

namespace {

// The virtual stylus of the nds row: the pointer and the tap, as binding
// tables of the shared driver (no binding in this program).
const char* const kStylusLabels[] = {"Virtual Stylus", "Virtual Stylus Tap"};
const int32_t kStylusPointerTable[] = {0};
const int32_t kStylusTapTable[] = {0};
const void* const kStylusTables[] = {kStylusPointerTable, kStylusTapTable};

void fill_psx(LauncherProfile* p) {
    p->platform_word_1 = p->platform_word_2 = p->platform_word_3 = 1;
    p->host_word_1 = p->platform_word_7 = p->platform_word_8 = p->platform_word_9 = 1;
    p->host_word_2 = p->platform_word_14 = 1;
    p->title_word_a = 0;
    p->media_word = "Disc";
}
void fill_snes(LauncherProfile* p) { p->title_word_a = 1; }
void fill_gba(LauncherProfile* p) {
    p->max_players = 1;
    p->platform_word_6 = p->platform_word_8 = 1;
}
void fill_n64(LauncherProfile* p) { p->host_word_1 = p->platform_word_4 = p->platform_word_5 = 1; }
void fill_nes(LauncherProfile* p) { p->platform_word_10 = p->platform_word_11 = p->host_word_1 = 1; }
void fill_genesis(LauncherProfile* p) { p->platform_word_1 = p->platform_word_2 = p->title_word_a = 1; }
void fill_handheld(LauncherProfile* p) {
    p->max_players = 1;
    p->platform_word_6 = 1;
}
void fill_nds(LauncherProfile* p) {
    p->max_players = 1;
    p->platform_word_4 = p->platform_word_5 = p->platform_word_8 = p->platform_word_12 = p->platform_word_13 = 1;
    p->extra_input_labels = kStylusLabels;
    p->extra_input_count = 2;
    p->extra_input_tables = kStylusTables;
}
void fill_nothing(LauncherProfile*) {}

struct PlatformRow {
    const char* words[5];  // null-terminated
    const char* system_title;
    const char* alt_id;
    void (*fill)(LauncherProfile*);
};

const PlatformRow kPlatforms[] = {
    {{"psx", "ps1", "playstation"}, "PLAYSTATION", "psx", fill_psx},
    {{"snes", "sfc", "supernintendo"}, "SUPER NINTENDO", nullptr, fill_snes},
    {{"gba", "gameboyadvance"}, "GAME BOY ADVANCE", "gba", fill_gba},
    {{"n64", "nintendo64"}, "NINTENDO 64", "n64", fill_n64},
    {{"nes", "famicom", "nintendoentertainmentsystem"}, "NINTENDO ENTERTAINMENT SYSTEM", "nes", fill_nes},
    {{"genesis", "megadrive", "md", "segagenesis"}, "SEGA GENESIS", "genesis", fill_genesis},
    {{"gbc", "gameboycolor", "cgb"}, "GAME BOY COLOR", "gbc", fill_handheld},
    {{"gb", "gameboy", "dmg"}, "GAME BOY", "gb", fill_handheld},
    {{"nds", "nintendods", "ds"}, "NINTENDO DS", "nds", fill_nds},
    {{"smsgg", "sms", "gg"}, "MASTER SYSTEM", nullptr, fill_nothing},
    {{"vb", "virtualboy"}, "VIRTUAL BOY", nullptr, fill_nothing},
};

bool names_platform(const PlatformRow& row, const char* id) {
    for (const char* word : row.words)
        if (word && text_equal_nocase(word, id)) return true;
    return false;
}

}  // namespace

int32_t launcher_profile_for_platform(LauncherProfile* profile, const char* platform_id) {
    if (!profile) return 0;
    profile->alt_id = nullptr;
    profile->media_word = "ROM";
    if (!platform_id) return 0;
    for (const PlatformRow& row : kPlatforms) {
        if (!names_platform(row, platform_id)) continue;
        profile->system_title = row.system_title;
        profile->alt_id = row.alt_id;
        row.fill(profile);
        return 1;
    }
    return 0;
}
