/*
 * Opens the pickers for saves, memory cards, Transfer Pak files and BIOS images. Each function
 * pairs a title, patterns and label with a completion that passes the chosen path to one media
 * operation. The completions go through launcher_picker_when_chosen, so they run only for a real
 * choice that fits the context's path fields. They hold the bare ctx pointer and may run in a
 * later frame, so the context must outlive an open picker.
 */
#include "launcher/panels/pickers/launcher_media_pickers.h"

#include <string>
#include <utility>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pickers/launcher_pickers.h"

#include "host/dialog.h"

namespace {

// Shared by the open and the save picker, so a new card is offered under the same extensions as an
// existing one.
const std::vector<std::string> kMemcardPatterns = {"*.mcd", "*.mcr", "*.mc"};

}  // namespace

void launcher_pick_sram_import(LauncherContext* ctx) {
    if (!ctx) return;
    // The completion captures this pointer, not a copy of the text. That holds because a string
    // literal lives as long as the program.
    const char* title = "Import SRAM save";
    // The save path is read when the file arrives: the browser may answer frames later.
    launcher_picker_open_file(ctx, title, {"*.srm", "*.sav"}, "Battery save (.srm .sav)",
                              launcher_picker_when_chosen(title, [ctx, title](const char* path) {
                                  // The page shows the save's name, not its contents: say when nothing changed.
                                  if (!launcher_backup_replace(ctx, ctx->battery_save_path, path))
                                      dialog_show_warning(title,
                                                          "The save could not be imported. The game's save "
                                                          "file is unchanged.");
                              }));
}

void launcher_pick_memcard(LauncherContext* ctx, int slot) {
    if (!ctx) return;
    const char* title = "Select memory card image";
    launcher_picker_open_file(ctx, title, kMemcardPatterns, "PS1 memory card (.mcd .mcr .mc)",
                              launcher_picker_when_chosen(title, [ctx, slot](const char* path) {
                                  // The slot was captured when the picker opened, so the answer
                                  // goes to that slot even if the page has moved on.
                                  launcher_set_memcard_path(ctx, slot, path);
                              }));
}

void launcher_pick_memcard_new(LauncherContext* ctx, int slot) {
    if (!ctx) return;
    const char* title = "Create new memory card";
    // A save picker, since the file is not there yet. The typed name reaches the completion
    // without a pattern check.
    launcher_picker_save_file(ctx, title, kMemcardPatterns, "PS1 memory card (.mcd)",
                              launcher_picker_when_chosen(title, [ctx, slot, title](const char* path) {
                                  // A blank card never replaces a file, so an existing name fails.
                                  if (!launcher_memcard_new(ctx, slot, path))
                                      dialog_show_warning(title,
                                                          "The memory card could not be created. Choose a "
                                                          "name that is not taken, in a folder you can write "
                                                          "to.");
                              }));
}

void launcher_pick_pak_cart(LauncherContext* ctx, int player) {
    if (!ctx) return;
    const char* title = "Select Game Boy cartridge";
    launcher_picker_open_file(ctx, title, {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                              launcher_picker_when_chosen(title, [ctx, player](const char* path) {
                                  // As with the card slot, the player number is fixed when the
                                  // picker opens, not when the answer arrives.
                                  launcher_set_pak_cart(ctx, player, path);
                              }));
}

void launcher_pick_pak_save(LauncherContext* ctx, int player) {
    if (!ctx) return;
    const char* title = "Select battery save";
    launcher_picker_open_file(ctx, title, {"*.srm"}, "Game Boy battery save (.srm)",
                              launcher_picker_when_chosen(title, [ctx, player](const char* path) {
                                  // Sets only the save path for this player; the cartridge has its
                                  // own picker and setter.
                                  launcher_set_pak_save(ctx, player, path);
                              }));
}

// Builds its request by hand because the shorter picker calls have no place for a start path or a
// browser option.
void launcher_pick_bios(LauncherContext* ctx, const char* title, int option) {
    if (!ctx) return;
    LauncherPickerRequest request;
    request.picker_kind = kLauncherPickOpen;
    request.dialog_title = title && title[0] ? title : "Select BIOS file";
    // The host's own patterns replace the defaults entirely and are not merged with them, so
    // "*.bin" is offered only if the host lists it.
    if (ctx->host_bios_patterns && ctx->host_bios_pattern_count >= 1) {
        for (int i = 0; i < ctx->host_bios_pattern_count; i++) {
            // Null entries are skipped, since a string cannot be built from a null pointer.
            if (ctx->host_bios_patterns[i]) request.patterns.emplace_back(ctx->host_bios_patterns[i]);
        }
        const char* label = ctx->host_bios_dialog_label;
        request.filter_label = label && label[0] ? label : "BIOS image";
    } else {
        request.patterns = {"*.bin", "*.rom"};
        request.filter_label = "BIOS image (.bin .rom)";
    }
    // The in-launcher browser starts from this path. For an open request the desktop dialog is not
    // given it.
    request.default_path = ctx->bios_path;
    request.browser_option = option;
    // Built while request still owns the title, because the next statement moves the request away.
    // The completion keeps its own copy of that title.
    request.on_done = launcher_picker_when_chosen(request.dialog_title.c_str(),
                                                  [ctx](const char* path) { launcher_bios_verify(ctx, path); });
    launcher_open_picker(ctx, std::move(request));
}
