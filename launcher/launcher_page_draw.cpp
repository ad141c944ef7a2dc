// One frame of the page: the poster column, the settings column with its
// status line and tab row, and the footer with the main buttons.
#include "launcher/launcher_page_ui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "host/dialog.h"
#include "host/saves/saves_lock.h"
#include "launcher/launcher_page_widgets.h"
#include "launcher/launcher_rom.h"

using namespace launcher_ui;

namespace {

// Draws one frame of the page in immediate mode. launcher_ui_draw checks the ROM, opens a window
// over the whole display and lays the poster column first, then the settings column, which takes
// its width from what the poster left. State lives in LauncherPage between frames: a tab click
// changes page->tab, and the main and quit buttons set page->result and clear page->running. When
// no playable ROM is ready, both the main button and launcher_ui_confirm go through
// launcher_ui_pick_rom.
const char* const kTabs[] = {"Jugar", "Imagen", "Controles", "Audio"};

void poster_column(LauncherUi* ui) {
    const float s = ui->s, W = ui->width, H = ui->height;
    // 32% of the window, held between 380 and 640 units: at s = 1, a 1920 wide window gives 614.4
    // and a 1000 wide one is raised from 320 to 380. launcher_ui_scale repeats this sum to decide
    // whether the page fits, so change both together.
    float B = 0.32f * W;
    B = B < 380 * s ? 380 * s : B;
    B = B > 640 * s ? 640 * s : B;
    ImGui::BeginChild("LeftBanner", ImVec2(B, H), false, ImGuiWindowFlags_NoScrollbar);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 p0 = ImGui::GetWindowPos();
    ImVec2 p1(p0.x + B, p0.y + H);
    const LauncherTexture& poster = ui->poster;
    if (poster.texture && poster.width > 0 && poster.height > 0) {
        // Crop to the column's shape, keeping the image's aspect.
        float column = B / H, image = (float)poster.width / (float)poster.height;
        ImVec2 uv0(0, 0), uv1(1, 1);
        // The image is wider than the column, so its sides are cut equally. With a column of 0.6
        // and an image of 1.2, uv0.x is (1 - 0.5) / 2 = 0.25 and the middle half is shown.
        if (image > column) {
            uv0.x = (1 - column / image) / 2;
            uv1.x = 1 - uv0.x;
        } else {
            // The image is taller: top and bottom are cut instead. An image of 0.4 in a column of
            // 0.6 loses a sixth at each end.
            uv0.y = (1 - image / column) / 2;
            uv1.y = 1 - uv0.y;
        }
        draw->AddImage((ImTextureID)(intptr_t)poster.texture, p0, p1, uv0, uv1);
    } else {
        draw->AddRectFilledMultiColor(p0, p1, IM_COL32(14, 24, 45, 255), IM_COL32(20, 38, 70, 255),
                                      IM_COL32(10, 15, 28, 255), IM_COL32(5, 8, 16, 255));
    }
    // The bottom 165 units fade from clear to almost opaque, so the three lines of text stay
    // readable over a bright poster. It has to come after the image and before the text.
    draw->AddRectFilledMultiColor(ImVec2(p0.x, p1.y - 165 * s), p1, IM_COL32(12, 19, 32, 0), IM_COL32(12, 19, 32, 0),
                                  IM_COL32(12, 19, 32, 250), IM_COL32(12, 19, 32, 250));
    const float x = p0.x + 28 * s;
    draw_text(ui->fonts.bold28, 28 * s, ImVec2(x, p0.y + H - 135 * s), IM_COL32(255, 255, 255, 255), ui->title_text);
    draw_text(ui->fonts.bold22, 22 * s, ImVec2(x, p0.y + H - 90 * s), IM_COL32(255, 130, 0, 255), ui->caption);
    draw_text(ui->fonts.regular19, 19 * s, ImVec2(x, p0.y + H - 52 * s), IM_COL32(148, 163, 184, 230),
              "Programa de PC · 60 Hz, como la consola");
    ImGui::EndChild();
}

// Goes straight to the draw list, so it takes no layout space. settings_column calls it before its
// widgets, which are therefore painted over the bands.
void corner_stripe(const LauncherUi* ui, float column_width) {
    const float s = ui->s;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 origin = ImGui::GetWindowPos();
    float right = origin.x + column_width, top = origin.y;
    const ImU32 deep = IM_COL32(255, 115, 0, 230), light = IM_COL32(255, 140, 0, 230);
    // Two slanted bands, each a pair of triangles, across the top right corner.
    for (int band = 0; band < 2; band++) {
        // Distances from the corner along both edges: at s = 1 the bands span 60 to 82 and 100 to
        // 122, leaving 18 between them.
        float near = (band == 0 ? 60 : 100) * s, far = near + 22 * s;
        ImU32 colour = band == 0 ? deep : light;
        draw->AddTriangleFilled(ImVec2(right - far, top), ImVec2(right - near, top), ImVec2(right, top + near),
                                colour);
        draw->AddTriangleFilled(ImVec2(right - far, top), ImVec2(right, top + near), ImVec2(right, top + far), colour);
    }
}

void tab_row(LauncherUi* ui, LauncherPage* page, float column_width) {
    const float s = ui->s;
    // A font whose face was not found is null. Push and pop test the same pointer, which keeps
    // ImGui's font stack balanced.
    if (ui->fonts.bold28) ImGui::PushFont(ui->fonts.bold28);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(1, 1, 1, 0.06f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(1, 1, 1, 0.10f));
    for (int i = 0; i < 4; i++) {
        if (i) ImGui::SameLine(0, 24 * s);
        // Read before the button can change page->tab, so colour and underline agree within a
        // frame. After a click they move to the new tab on the next frame, while the tab's
        // contents change at once.
        bool selected = page->tab == i;
        ImGui::PushStyleColor(ImGuiCol_Text, selected ? kSection : kMuted);
        if (ImGui::Button(kTabs[i], ImVec2(0, 36 * s))) page->tab = i;
        ImGui::PopStyleColor();
        if (selected) {
            // The rectangle is that of the last item submitted, so nothing may be added between
            // the button and this.
            ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(a.x, b.y + 2), ImVec2(b.x, b.y + 2 + 3 * s),
                                                      IM_COL32(255, 120, 0, 255));
        }
    }
    ImGui::PopStyleColor(3);
    if (ui->fonts.bold28) ImGui::PopFont();
    ImVec2 at = ImGui::GetCursorScreenPos();
    // The cursor already stands one ItemSpacing.y below the buttons. Taking that off puts the rule
    // 8 units under them: at s = 1 with a spacing of 12, that is 4 above the cursor.
    float y = at.y - ImGui::GetStyle().ItemSpacing.y + 8 * s;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, y), ImVec2(at.x + column_width - 40 * s, y),
                                        IM_COL32(36, 51, 80, 255), 1.5f);
    gap(18 * s);
}

// The main button's colours: orange to play, blue to choose a ROM.
void push_button_colours(const ImVec4& normal, const ImVec4& hovered, const ImVec4& active) {
    // Leaves three colours on the stack; the caller owes a PopStyleColor(3).
    ImGui::PushStyleColor(ImGuiCol_Button, normal);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, active);
}

void footer(LauncherUi* ui, LauncherPage* page) {
    const float s = ui->s, H = ui->height;
    // Placed from the window's bottom, not after the tab's contents, so the buttons stay put when
    // the tab changes.
    ImGui::SetCursorPosY(H - 110 * s);
    if (saves_taken_by_other())
        text(ui->fonts.regular15, kWarning,
             "Otra copia del programa está usando esta carpeta: no se guardará ningún ajuste ni la ROM elegida. "
             "Alt+Intro o F11 alternan pantalla completa y ventana.");
    else if (saves_lock_missing())
        text(ui->fonts.regular15, kWarning,
             "No se pudo tomar el cerrojo de la carpeta de partidas (tessera.lock): no se guardará ningún ajuste ni la ROM elegida. "
             "Alt+Intro o F11 alternan pantalla completa y ventana.");
    else
        text(ui->fonts.regular15, kNote,
             "Los ajustes que cambies se guardan al salir, con Jugar o con Salir. Alt+Intro o F11 alternan "
             "pantalla completa y ventana.");
    ImGui::SetCursorPosY(H - 85 * s);
    // Read once, so that label, colours and the action on a click all follow the same answer.
    bool have_rom = launcher_rom_ready(page);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6 * s);
    if (have_rom) push_button_colours(ImVec4(1.0f, 0.463f, 0, 1), ImVec4(1.0f, 0.58f, 0.15f, 1), ImVec4(0.85f, 0.38f, 0, 1));
    else push_button_colours(ImVec4(0.18f, 0.40f, 0.70f, 1), ImVec4(0.25f, 0.50f, 0.85f, 1), ImVec4(0.12f, 0.30f, 0.60f, 1));
    if (ui->fonts.bold28) ImGui::PushFont(ui->fonts.bold28);
    ImGui::PushStyleColor(ImGuiCol_Text, kWhite);
    const char* main_label = have_rom ? "  JUGAR  " : "  SELECCIONAR ROM  ";
    // Wider than 240s when the label needs it, so it is never clipped.
    float main_width = ImGui::CalcTextSize(main_label).x + 2 * ImGui::GetStyle().FramePadding.x;
    bool main_clicked = ImGui::Button(main_label, ImVec2(main_width > 240 * s ? main_width : 240 * s, 56 * s));
    ImGui::PopStyleColor();
    if (ui->fonts.bold28) ImGui::PopFont();
    ImGui::PopStyleColor(3);
    ImGui::SameLine(0, 20 * s);
    push_button_colours(ImVec4(0.12f, 0.16f, 0.25f, 1), ImVec4(0.18f, 0.24f, 0.36f, 1), ImVec4(0.18f, 0.24f, 0.36f, 1));
    if (ui->fonts.bold22) ImGui::PushFont(ui->fonts.bold22);
    bool quit_clicked = ImGui::Button("Salir", ImVec2(130 * s, 56 * s));
    if (ui->fonts.bold22) ImGui::PopFont();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
    // Acted on after every pop, so the dialog runs with the style stacks back in order. A ready
    // ROM skips the dialog; otherwise a playable choice launches from this same click, and a
    // cancelled or refused one keeps the page open.
    if (main_clicked) {
        if (have_rom || launcher_ui_pick_rom(ui, page)) {
            page->result = kLauncherLaunch;
            page->running = false;
        }
    }
    if (quit_clicked) {
        page->result = kLauncherQuit;
        page->running = false;
    }
}

void settings_column(LauncherUi* ui, LauncherPage* page) {
    const float s = ui->s;
    // The last item here is the poster's child window, so this must run right after poster_column,
    // with no item between.
    float B = ImGui::GetItemRectSize().x;
    // The 54 is the 36 gap to the poster plus 18 left free at the right edge; launcher_ui_scale
    // counts the same 54.
    float width = ui->width - B - 54 * s;
    ImGui::SameLine(0, 36 * s);
    ImGui::BeginChild("RightPanel", ImVec2(width, ui->height), false, ImGuiWindowFlags_NoScrollbar);
    corner_stripe(ui, width);
    gap(14 * s);
    text(ui->fonts.bold40, kWhite, ui->title_text);
    // The first condition that holds gives the line, so order is priority: a refused ROM hides a
    // missing sound output, which hides the lock warnings, and the green line needs all of them
    // clear.
    if (page->rom_refused)
        text(ui->fonts.regular19, kWarning, "Aviso: este archivo no es una ROM que se pueda jugar. Elige otro.");
    else if (launcher_rom_ready(page) && page->config.sound && !page->sound_device)
        text(ui->fonts.regular19, kWarning,
             "Aviso: este equipo no tiene salida de sonido. Desactiva el sonido en la pestaña Audio para jugar.");
    // The game plays, but saves nothing: not "ready" as a first copy is.
    else if (saves_taken_by_other())
        text(ui->fonts.regular19, kWarning,
             "Aviso: otra copia del programa está usando esta carpeta: esta no guardará partidas ni ajustes.");
    else if (saves_lock_missing())
        text(ui->fonts.regular19, kWarning,
             "Aviso: sin el cerrojo de la carpeta de partidas (tessera.lock), esta copia no guardará partidas ni "
             "ajustes.");
    else if (launcher_rom_ready(page) && page->rom_verdict == 0)
        text(ui->fonts.regular19, kGreen, "Listo para jugar. Pulsa Jugar o la tecla Intro.");
    else if (launcher_rom_ready(page))
        text(ui->fonts.regular19, kWarning,
             "Aviso: no es la ROM conocida de este juego y puede que no funcione. Pulsa Jugar para probarla.");
    else if (page->no_dialog)
        text(ui->fonts.regular19, kWarning, "Aviso: escribe la ruta de tu archivo ROM (.sfc/.smc) en el campo ROM.");
    else
        text(ui->fonts.regular19, kWarning, "Aviso: elige tu archivo ROM (.sfc/.smc) con Examinar o Seleccionar ROM.");
    gap(10 * s);
    tab_row(ui, page, width);
    // The cases follow the order of kTabs. A new tab needs its label there, a case here and a
    // higher count in tab_row's loop.
    switch (page->tab) {
    case 0: launcher_ui_play_tab(ui, page); break;
    case 1: launcher_ui_picture_tab(ui, page); break;
    case 2: launcher_ui_controls_tab(ui); break;
    default: launcher_ui_audio_tab(ui, page); break;
    }
    // Comes after the tabs: if one of them changes page->rom, it no longer equals verified_rom,
    // and the footer treats the ROM as not ready until the next frame checks it.
    footer(ui, page);
    ImGui::EndChild();
}

}  // namespace

// True only when the player chose a file that can be played. A refused file still becomes
// page->rom, so the status line can speak about it.
bool launcher_ui_pick_rom(LauncherUi* ui, LauncherPage* page) {
    // Without a dialog tool the page says how to go on instead.
    if (!dialog_available()) {
        page->no_dialog = true;
        return false;
    }
    // The dialog opens at the page's ROM, so a player changing dumps starts in its folder.
    char chosen[PATH_MAX];
    std::snprintf(chosen, sizeof(chosen), "%s", page->rom);
    // The dialog works on a copy, so cancelling or naming a file that is not there leaves
    // page->rom as it was.
    if (!launcher_pick_rom_file(ui->window, chosen, sizeof(chosen)) || !launcher_rom_exists(chosen)) return false;
    std::memcpy(page->rom, chosen, std::strlen(chosen) + 1);
    // A ROM field still being edited would put its own text back over the
    // choice on the next frame: it lets go first.
    ImGui::ClearActiveID();
    // launcher_rom_ready wants page->rom to equal verified_rom, so without this check the new
    // choice would be reported as not ready.
    launcher_page_verify_rom(page, ui->profile);
    return launcher_rom_ready(page);
}

void launcher_ui_confirm(LauncherUi* ui, LauncherPage* page) {
    launcher_page_verify_rom(page, ui->profile);
    // Nothing to play (none chosen, not there, or refused): the dialog, at that file.
    if (!launcher_rom_ready(page)) {
        // The result is dropped on purpose of flow: unlike the main button, a ROM chosen here does
        // not launch, and the player confirms once more.
        launcher_ui_pick_rom(ui, page);
        return;
    }
    page->result = kLauncherLaunch;
    page->running = false;
}

void launcher_ui_draw(LauncherUi* ui, LauncherPage* page) {
    // Cheap on most frames, since an unchanged path with a verdict returns at once. A missing file
    // keeps verdict -1 and is looked for again each frame, so it is noticed when it appears.
    launcher_page_verify_rom(page, ui->profile);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(ui->width, ui->height));
    // Lets the poster reach the window's edges. Only Begin needs it, so it is popped straight
    // after.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("SNESLauncherMain", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    poster_column(ui);
    settings_column(ui, page);
    ImGui::End();
    // Asked after End, when every widget of this frame has been submitted.
    ui->pointer_wanted = ImGui::IsAnyItemHovered() || ImGui::IsAnyItemActive() ||
                         ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand;
}
