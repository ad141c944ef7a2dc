/*
 * Works out what the controller tab shows, without drawing anything: the gamepad rows a player can
 * pick, the netplay seat, the card's layout and its picture. Results are computed from the context
 * and the driver's pad list on each call, so they follow changes from frame to frame. Pads are
 * matched by device key, which ties a stored or assigned pad to a connected one. An input source
 * of 2 stands for a gamepad and 1 for the keyboard.
 */
#include <cstring>

#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/state/binding_glue.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "runtime/common/text.h"

LauncherPadInfo g_launcher_pad_list[kLauncherPadListMax];
int g_launcher_pad_count = 0;
LauncherTexture g_launcher_pad_texture = {0, 0, 0};
LauncherTexture g_launcher_pad_analog_texture = {0, 0, 0};
LauncherTexture g_launcher_pad_digital_texture = {0, 0, 0};
int g_launcher_player_tab = 0;

namespace {

// Keeps the driver's count within 0 to kLauncherPadListMax, so that loops over the list cannot
// leave the array.
int pad_count() {
    return g_launcher_pad_count < 0 ? 0 : (g_launcher_pad_count > kLauncherPadListMax ? kLauncherPadListMax
                                                                                       : g_launcher_pad_count);
}

// The result points into g_launcher_pad_list, which the driver refills between frames, so it
// should not be kept.
const LauncherPadInfo* connected_pad(const char* key) {
    if (!key || !key[0]) return nullptr;
    for (int i = 0; i < pad_count(); i++) {
        if (strcmp(g_launcher_pad_list[i].device_key, key) == 0) return &g_launcher_pad_list[i];
    }
    return nullptr;
}

bool listed(const LauncherSourceEntry* out, int n, const char* key) {
    for (int i = 0; i < n; i++) {
        if (strcmp(out[i].device_key, key) == 0) return true;
    }
    return false;
}

bool add_entry(LauncherSourceEntry* out, int* n, int max, const char* key, const char* label, int id, bool connected) {
    // The first entry for a key wins and later ones are refused, so the order in which the caller
    // adds rows decides whose label is kept.
    if (*n >= max || !key || !key[0] || listed(out, *n, key)) return false;
    LauncherSourceEntry& e = out[(*n)++];
    e = LauncherSourceEntry{};
    text_copy(e.device_key, sizeof e.device_key, key);
    text_copy(e.label, sizeof e.label, label);
    e.pad_id = id;
    e.connected = connected;
    return true;
}

}  // namespace

// Rows are gathered in order: stored PSX pads, the player's own PSX pad, then the connected pads.
// A last pass over the finished list sets labels, marks and the claims of other seats.
int launcher_source_entries(const LauncherContext* ctx, int player, LauncherSourceEntry* out, int max) {
    if (!ctx || !out || max <= 0 || player < 0 || player >= kLauncherPlayers) return 0;
    if (max > kLauncherSourceEntriesMax) max = kLauncherSourceEntriesMax;
    int n = 0;
    const int source = ctx->settings.input_source[player];
    if (launcher_is_system(ctx, "psx")) {
        // Stored pads first, plugged in or not, under the connected pad's name
        // unless the player named the stored one.
        const int stored = launcher_psx_device_count(ctx);
        for (int i = 0; i < stored && n < max; i++) {
            char key[40], label[64];
            key[0] = label[0] = '\0';
            if (!launcher_psx_device_at(ctx, i, key, sizeof key, label, sizeof label) || !key[0]) continue;
            const LauncherPadInfo* pad = connected_pad(key);
            // "Gamepad" counts as no real name, so the stored label is used instead.
            const bool live_name = pad && !launcher_psx_device_has_custom_name(ctx, key) && pad->pad_name[0] &&
                                   strcmp(pad->pad_name, "Gamepad") != 0;
            add_entry(out, &n, max, key, live_name ? pad->pad_name : label, pad ? pad->pad_id : 0, pad != nullptr);
        }
    }
    // The assigned pad may be neither stored nor plugged in; this row keeps the current choice
    // visible. Unplugged, it takes its id from pad_index.
    if (launcher_is_system(ctx, "psx") && source == 2) {
        const char* key = ctx->pad_device_id[player];
        const LauncherPadInfo* pad = connected_pad(key);
        add_entry(out, &n, max, key, ctx->device_name[player], pad ? pad->pad_id : ctx->pad_index[player],
                  pad != nullptr);
    }
    for (int i = 0; i < pad_count(); i++) {
        const LauncherPadInfo& pad = g_launcher_pad_list[i];
        add_entry(out, &n, max, pad.device_key, pad.pad_name, pad.pad_id, true);
    }
    const int seats = launcher_player_seats(ctx);
    for (int i = 0; i < n; i++) {
        LauncherSourceEntry& e = out[i];
        if (!e.label[0] || strcmp(e.label, "Gamepad") == 0) text_copy(e.label, sizeof e.label, "Controller");
        e.marked = source == 2 && strcmp(ctx->pad_device_id[player], e.device_key) == 0;
        for (int other = 0; other < seats && other < kLauncherPlayers; other++) {
            // Only seats in use can claim a pad; an assignment left on a seat past the seat count
            // does not disable the row.
            if (other != player && ctx->settings.input_source[other] == 2 &&
                strcmp(ctx->pad_device_id[other], e.device_key) == 0) {
                e.disabled = true;
            }
        }
    }
    return n;
}

// Tries the session's own seat answer first, then looks for the local name among the members. Only
// when both fail does it ask for a refresh and return 0 for now.
int launcher_netplay_seat(const LauncherContext* ctx) {
    const LauncherNetplaySession* s = ctx ? ctx->netplay_session : nullptr;
    if (!s) return 0;
    if (s->local_seat_get) {
        LauncherNetplaySeat seat = {};
        if (s->local_seat_get(s->handle, &seat) && seat.valid != 0 && seat.seat >= 0) return seat.seat;
    }
    const char* name = ctx->netplay_name[0] ? ctx->netplay_name : nullptr;
    if (!name && s->local_name) name = s->local_name(s->handle);
    if (name && name[0] && s->member_count && s->member_get) {
        const int count = s->member_count(s->handle);
        for (int i = 0; i < count; i++) {
            LauncherNetplayMember member = {};
            if (!s->member_get(s->handle, i, &member)) continue;
            // Ends the name inside its buffer so that strcmp cannot run past it.
            member.name[sizeof member.name - 1] = '\0';
            // A member without a seat is placed by its position in the list.
            if (strcmp(member.name, name) == 0) return member.seat >= 0 ? member.seat : i;
        }
    }
    if (s->refresh_members) s->refresh_members(s->handle);
    return 0;
}

LauncherControllerLayout launcher_controller_layout(const LauncherContext* ctx, int player, float available,
                                                    float column_gap) {
    LauncherControllerLayout layout = {available, false, false};
    if (player >= launcher_active_players(ctx)) return layout;
    const int kind = launcher_pak_kind(ctx, player);
    for (const PakKind& row : g_pak_kinds) {
        // Only kinds 0 and 1 can have a row, and only if their table entry has a draw function.
        if (row.kind == kind && (kind == 0 || kind == 1)) layout.pak_row = row.row_draw != nullptr;
    }
    // Two columns need 300 each plus the gap: with a gap of 24, 624 is the smallest width that
    // splits. The card is halved even when no pak row is drawn, so its width does not depend on
    // the pak.
    if (available >= column_gap + 600.0f) {
        layout.card_width = (available - column_gap) / 2.0f;
        layout.pak_beside = true;
    }
    return layout;
}

const LauncherTexture* launcher_player_pad_picture(const LauncherContext* ctx, int player) {
    const PlatformDescriptor* d = ctx ? ctx->descriptor : nullptr;
    if (d && d->pad_image_analog && player >= 0 && player < kLauncherPlayers) {
        // A keyboard on a platform without variants shows the digital picture whatever pad_mode
        // holds.
        const bool keyboard_no_variants = ctx->settings.input_source[player] == 1 && d->variant_count <= 0;
        if (keyboard_no_variants || ctx->pad_mode[player] == 2) return &g_launcher_pad_digital_texture;
        return &g_launcher_pad_analog_texture;
    }
    return &g_launcher_pad_texture;
}
