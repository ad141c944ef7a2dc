// The four tabs of the settings column: Play, Picture, Controls, Audio.
#include <SDL.h>
#include <imgui.h>

#include <cstdio>

#include "host/video.h"
#include "launcher/launcher_catalogue.h"
#include "launcher/launcher_page_ui.h"
#include "launcher/launcher_page_widgets.h"
#include "runtime/common/os.h"

using namespace launcher_ui;

namespace {

// Moves only the highlight to the custom card. The settings keep their current values, so the
// player goes on from the preset that was active.
void set_custom(LauncherPage* page) { page->preset = kLauncherCustomPreset; }

// A manual choice of one setting: the value, then the custom preset.
void choose(LauncherPage* page, int* setting, int value) {
    *setting = value;
    set_custom(page);
}

// Keeps widescreen in step with aspect: 1 (16:9) and 2 (16:10) set it, 0 (4:3) and 3 (stretched)
// clear it. Code that writes aspect directly would leave the two disagreeing.
void choose_aspect(LauncherPage* page, int aspect) {
    page->config.aspect = aspect;
    page->config.widescreen = aspect == 1 || aspect == 2;
    set_custom(page);
}

// setting points into the page's configuration, so a click takes effect at once. choice() returns
// false for the value already in force, so pressing the lit button neither moves the page to the
// custom card nor sets touched.
void on_off_row(LauncherUi* ui, LauncherPage* page, const char* label, const char* off_id, const char* on_id,
                int* setting, bool* touched = nullptr) {
    const float s = ui->s;
    row_label(ui, label);
    // Any non-zero value counts as on. It is read once, before the buttons, so both compare
    // against the value the frame started with.
    bool on = *setting != 0;
    if (choice(ui, false, off_id, !on, 75 * s, 30 * s)) {
        choose(page, setting, 0);
        if (touched) *touched = true;
    }
    if (choice(ui, true, on_id, on, 75 * s, 30 * s)) {
        choose(page, setting, 1);
        if (touched) *touched = true;
    }
}

// Shared by the Play and Picture tabs, which both show it under their aspect buttons.
const char kNoWiderView[] =
    "Este juego no dibuja una vista más ancha: con 16:9 o 16:10 la imagen se estrecha entre bandas negras. "
    "4:3 es la proporción de la consola.";

// Draws the cards by hand: an invisible button reserves the space and takes the click, then the
// draw list paints background, border and text over the same rectangle in that order. Later draw
// calls land on top, so the text has to come last.
void preset_cards(LauncherUi* ui, LauncherPage* page) {
    const float s = ui->s;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (int i = 0; i < kLauncherPresetCount; i++) {
        if (i) ImGui::SameLine(0, 16 * s);
        // Each card uses the same button label, so the index pushed here is what gives them
        // separate ImGui ids. Without it a click could not be told apart between cards.
        ImGui::PushID(i);
        ImVec2 a = ImGui::GetCursorScreenPos();
        ImVec2 b(a.x + 210 * s, a.y + 135 * s);
        bool clicked = ImGui::InvisibleButton("##card_btn", ImVec2(210 * s, 135 * s));
        bool hovered = ImGui::IsItemHovered();
        // Selection is tested before hover, so the selected card keeps its own look and the normal
        // cursor under the pointer.
        if (page->preset == i) {
            draw->AddRectFilled(a, b, IM_COL32(20, 34, 58, 255), 8 * s);
            draw->AddRect(a, b, IM_COL32(255, 115, 0, 255), 8 * s, 0, 2.5f * s);
        } else if (hovered) {
            draw->AddRectFilled(a, b, IM_COL32(22, 32, 52, 255), 8 * s);
            draw->AddRect(a, b, IM_COL32(255, 150, 40, 255), 8 * s, 0, 2 * s);
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        } else {
            draw->AddRectFilled(a, b, IM_COL32(15, 23, 38, 255), 8 * s);
            draw->AddRect(a, b, IM_COL32(40, 58, 90, 255), 8 * s, 0, 1);
        }
        const LauncherPreset& p = kLauncherPresets[i];
        float x = a.x + 14 * s;
        if (p.badge) draw_text(ui->fonts.regular15, 15 * s, ImVec2(x, a.y + 12 * s), IM_COL32(255, 120, 0, 255), p.badge);
        // The name moves down to make room for a badge, and the two lines below follow it. At
        // scale 1 with the card's top at 100, a badge puts name, resolution and detail at 138, 168
        // and 192; without one they sit at 120, 150 and 174.
        float name_y = a.y + (p.badge ? 38 : 20) * s;
        draw_text(ui->fonts.bold22, 22 * s, ImVec2(x, name_y), IM_COL32(255, 255, 255, 255), p.name);
        draw_text(ui->fonts.regular19, 19 * s, ImVec2(x, name_y + 30 * s), IM_COL32(148, 163, 184, 255),
                  launcher_card_resolution(p, page->largest_scale).c_str());
        draw_text(ui->fonts.regular15, 15 * s, ImVec2(x, name_y + 54 * s), IM_COL32(100, 116, 139, 255), p.detail);
        // Applied after this card is painted, so its own highlight appears on the next frame.
        if (clicked) launcher_apply_preset(page, i);
        ImGui::PopID();
    }
}

// The order of the tests matters: the missing dialog comes first because the advice to press the
// browse button would not help there, then a typed path with no file, then no usable path at all.
// The verdict is read only once a file exists, and nothing in this function runs the checker.
void rom_verdict_line(LauncherUi* ui, const LauncherPage* page) {
    const ImVec4 warning(1.0f, 0.45f, 0.2f, 1);
    if (!launcher_rom_exists(page->rom) && page->no_dialog) {
        text(ui->fonts.regular19, warning,
             "No hay selector de archivos (instala zenity o kdialog). Escribe la ruta completa de tu ROM "
             "(.sfc/.smc) en el campo de arriba y pulsa Intro, o cópiala junto al programa.");
    } else if (page->rom[0] && !os_target_exists(page->rom)) {
        // textf() formats into a 2048-byte buffer, so a very long path is cut off in the message,
        // not in the page state.
        textf(ui->fonts.regular19, warning,
              "Aviso: no se encuentra el archivo %s. Pulsa Examinar para elegir tu ROM (.sfc/.smc).", page->rom);
    } else if (!launcher_rom_exists(page->rom)) {
        text(ui->fonts.regular19, warning,
             "Aviso: Copia tu ROM (.sfc/.smc) en la carpeta del juego o pulsa Examinar.");
    } else if (page->rom_verdict == 0) {
        textf(ui->fonts.regular19, kGreen, "ROM detectada y verificada: %s [OK]", page->rom);
    } else {
        // Goes through text() and not textf(), so a percent sign in the checker's message is not
        // taken as a format.
        text(ui->fonts.regular19, ImVec4(1.0f, 0.45f, 0.2f, 1), page->rom_message);
    }
}

}  // namespace

void launcher_ui_play_tab(LauncherUi* ui, LauncherPage* page) {
    const float s = ui->s;
    text(ui->fonts.bold22, ImVec4(0.78f, 0.84f, 0.92f, 1), "Archivo ROM de Super Nintendo:");
    // Leaves 180 units at scale 1 for the 120-wide button and the spacing, with a floor of 300
    // pixels that does not scale. At scale 1 a 900-pixel column gives a field of 720; a 400-pixel
    // one would give 220 and gets 300.
    float field = ImGui::GetContentRegionAvail().x - 180 * s;
    ImGui::SetNextItemWidth(field > 300 ? field : 300);
    // Editable: a path typed here works where no file dialog is installed.
    ImGui::InputText("##snes_rom_path", page->rom, sizeof(page->rom));
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.12f, 0.18f, 0.30f, 1));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1.0f, 0.46f, 0.0f, 0.8f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    if (ImGui::Button("Examinar...", ImVec2(120 * s, 0))) launcher_ui_pick_rom(ui, page);
    // The pops must match the pushes above, one style variable and two colours, or the button's
    // border and colours leak into the widgets that follow.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    rom_verdict_line(ui, page);

    gap(16 * s);
    text(ui->fonts.bold22, kWhite, "Ajustes rápidos:");
    preset_cards(ui, page);

    gap(18 * s);
    text(ui->fonts.bold22, kWhite, "Imagen:");
    row_label(ui, "Proporción:");
    // Read after the cards are handled, so a preset clicked in this frame already shows here. The
    // stretched aspect, 3, lights none of these three buttons; it is offered on the Picture tab.
    const int aspect = page->config.aspect;
    if (choice(ui, false, "4:3 Original", aspect == 0, 110 * s, 36 * s)) choose_aspect(page, 0);
    if (choice(ui, true, "16:9 (PC/TV)", aspect == 1, 130 * s, 36 * s)) choose_aspect(page, 1);
    if (choice(ui, true, "16:10 (Deck)", aspect == 2, 130 * s, 36 * s)) choose_aspect(page, 2);
    text(ui->fonts.regular15, kNote, kNoWiderView);

    gap(6 * s);
    textf(ui->fonts.regular19, kRowLabel,
          "Frecuencia: el juego corre a 60 Hz, como la consola; tu pantalla va a %d Hz.", ui->desktop_refresh);
}

void launcher_ui_picture_tab(LauncherUi* ui, LauncherPage* page) {
    const float s = ui->s;
    LauncherPageConfig& c = page->config;
    text(ui->fonts.bold28, kHeading, "Ajustes de pantalla");
    gap(6 * s);
    // ImGui hides what follows "##" but hashes it into the id, which keeps the several "No" and
    // "Sí" buttons of this tab distinct.
    on_off_row(ui, page, "Pantalla completa:", "No##fs_off", "Sí##fs_on", &c.fullscreen);
    on_off_row(ui, page, "Sincronización vertical (VSync):", "No##vs_off", "Sí##vs_on", &c.vsync,
               &page->vsync_touched);

    row_label(ui, "Proporción:");
    struct AspectButton {
        const char* label;
        int aspect;
        float width;
    };
    // The widths are minimums at scale 1, since choice() widens a button whose label needs more.
    const AspectButton aspects[] = {{"4:3 Clásico", 0, 120}, {"16:9 Panorámico", 1, 165},
                                    {"16:10 Steam Deck", 2, 150}, {"Estirado completo", 3, 120}};
    for (int i = 0; i < 4; i++) {
        if (choice(ui, i > 0, aspects[i].label, c.aspect == aspects[i].aspect, aspects[i].width * s, 30 * s))
            choose_aspect(page, aspects[i].aspect);
    }
    text(ui->fonts.regular15, kNote, kNoWiderView);

    row_label(ui, "Filtro:");
    if (choice(ui, false, "Nítido", c.filter == 0, 120 * s, 30 * s)) choose(page, &c.filter, 0);
    if (choice(ui, true, "Suave", c.filter == 1, 120 * s, 30 * s)) choose(page, &c.filter, 1);
    if (choice(ui, true, "Líneas de TV (CRT)", c.filter == 2, 140 * s, 30 * s)) choose(page, &c.filter, 2);

    row_label(ui, "Tamaño de la ventana:");
    // Only the sizes whose window fits the screen; a larger scale from the
    // file shows as the size the game opens at, and stays in the file
    // unless the player picks another.
    const int count = page->largest_scale;
    // Both arrays are sized for the largest scale there is, so the loop relies on largest_scale
    // staying within 1 to kLargestWindowScale. The items point into scales, which must outlive the
    // Combo call.
    char scales[kLargestWindowScale][40];
    const char* items[kLargestWindowScale];
    for (int i = 0; i < count; i++) {
        std::snprintf(scales[i], sizeof(scales[i]), "%dx (%s)", i + 1, launcher_window_size_text(i + 1).c_str());
        items[i] = scales[i];
    }
    // List positions are one less than the scale: a start scale of 3 selects item 2. A result
    // below 1 would give a negative index and is raised to the first entry.
    int item = video_start_scale(c.window_scale, count) - 1;
    item = item < 0 ? 0 : item;
    ImGui::SetNextItemWidth(200 * s);
    // item is a local copy, so the stored scale changes only when Combo reports a pick; picking
    // item 2 stores scale 3.
    if (ImGui::Combo("##win_scale", &item, items, count)) choose(page, &c.window_scale, item + 1);
    text(ui->fonts.regular15, kNote, "El tamaño vale para la ventana; en pantalla completa la imagen llena la pantalla.");
}

void launcher_ui_controls_tab(LauncherUi* ui) {
    const float s = ui->s;
    text(ui->fonts.bold28, kWhite, "Controles");
    gap(8 * s);
    const char* pad_name = nullptr;
    // The joystick count includes devices without a controller mapping, which are skipped. The
    // search stops at the first controller that has a name; SDL may return null for one, and then
    // the next is tried. It runs each frame, so the line follows what SDL currently lists.
    for (int i = 0; i < SDL_NumJoysticks() && !pad_name; i++)
        if (SDL_IsGameController(i)) pad_name = SDL_GameControllerNameForIndex(i);
    if (pad_name && pad_name[0]) textf(ui->fonts.regular19, kGreen, "Mando detectado: %s", pad_name);
    else
        text(ui->fonts.regular19, kMuted,
             "Teclado activo (Conecta cualquier mando Xbox, PlayStation o Switch por USB/Bluetooth).");
    gap(10 * s);
    // EndTable may be called only when BeginTable returned true, so it stays inside this block.
    if (ImGui::BeginTable("KeymapTable", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
        ImGui::TableSetupColumn("Acción en el Juego", ImGuiTableColumnFlags_WidthFixed, 240 * s);
        ImGui::TableSetupColumn("Teclado", ImGuiTableColumnFlags_WidthFixed, 300 * s);
        ImGui::TableSetupColumn("Mando (Xbox / PlayStation / Switch)", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        for (int r = 0; r < kLauncherControlRows; r++) {
            const LauncherControlRow& row = ui->controls[r];
            // The last row stands out in orange in its first two columns; the gamepad column keeps
            // the normal colour.
            bool last = r == kLauncherControlRows - 1;
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            if (last) ImGui::TextColored(kOrange, "%s", row.action.c_str());
            else ImGui::TextUnformatted(row.action.c_str());
            ImGui::TableSetColumnIndex(1);
            if (last) ImGui::TextColored(kOrange, "%s", row.keyboard.c_str());
            else ImGui::TextUnformatted(row.keyboard.c_str());
            ImGui::TableSetColumnIndex(2);
            ImGui::TextUnformatted(row.gamepad.c_str());
        }
        ImGui::EndTable();
    }
    gap(10 * s);
    text(ui->fonts.regular19, kNote,
         "Consejo: las teclas del mando se cambian en keybinds.ini y los atajos en la sección [KeyMap] de "
         "config.ini, junto al programa. Para salir del juego, cierra su ventana: en pantalla completa, con la tecla "
         "de cerrar del gestor de ventanas (Alt+F4), o pulsa Alt+Intro y cierra la ventana.");
}

void launcher_ui_audio_tab(LauncherUi* ui, LauncherPage* page) {
    const float s = ui->s;
    text(ui->fonts.bold28, kWhite, "Ajustes de sonido");
    gap(12 * s);
    // Sound on or off is no preset's: it leaves the card as it is.
    row_label(ui, "Sonido:");
    if (choice(ui, false, "No##snd_off", !page->config.sound, 75 * s, 30 * s)) page->config.sound = 0;
    if (choice(ui, true, "Sí##snd_on", page->config.sound != 0, 75 * s, 30 * s)) page->config.sound = 1;
    gap(8 * s);
    text(ui->fonts.regular19, kWhite, "Volumen general:");
    ImGui::SetNextItemWidth(450 * s);
    // AlwaysClamp also holds values typed with Ctrl+click to 0 to 100. Like the sound switch, the
    // volume leaves the selected card alone.
    ImGui::SliderInt("##vol_slider", &page->config.volume, 0, 100, "%d%%", ImGuiSliderFlags_AlwaysClamp);
    gap(14 * s);
    // Four cases from two flags: without a device, sound switched on gets the warning colour
    // because the game will not start, while sound off is a plain note. With a device, the text
    // gives the output rate or says that sound is off.
    if (!page->sound_device && page->config.sound)
        textf(ui->fonts.regular19, kWarning,
              "Este equipo no tiene salida de sonido (%s): con el sonido activado el juego no arranca. Elige "
              "Sonido: No para jugar sin sonido.",
              page->sound_problem);
    else if (!page->sound_device)
        textf(ui->fonts.regular19, kMuted, "Este equipo no tiene salida de sonido (%s): el juego se juega sin sonido.",
              page->sound_problem);
    else if (page->config.sound)
        textf(ui->fonts.regular19, kMuted,
              "Salida de sonido: %d Hz, 16 bits, estéreo (S-DSP y SPC700 emulados). Este equipo puede reproducirlo.",
              page->sample_rate);
    else
        text(ui->fonts.regular19, kMuted, "El sonido está desactivado: el juego se juega sin sonido.");
}
