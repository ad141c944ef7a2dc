#include "launcher/launcher_catalogue.h"

#include <cstring>

const char kLauncherDefaultTitle[] = "Super Nintendo";
const char kLauncherDefaultCaption[] = "Edición Nativa para PC";

namespace {

// Rows are tried in order and the first one with a match word inside the
// title text wins, so a longer name comes before the shorter ones it holds.
struct RomRow {
    const char* words[2];
    const char* names[10];  // the title's names, "rom.sfc", "rom.smc", null
};
const RomRow kRomRows[] = {
    {{"Lumen Drift", nullptr},
     {"lumen_drift.sfc", "lumen_drift.smc", "Lumen Drift.sfc", "Lumen Drift (USA).sfc", "rom.sfc", "rom.smc"}},
};
const char* const kFallbackNames[] = {"rom.sfc", "rom.smc"};

struct CaptionRow {
    const char* words[2];
    const char* caption;
};
const CaptionRow kCaptionRows[] = {
    {{"Lumen Drift", nullptr}, "Demo Original de Tessera"},
};

bool row_matches(const char* const* words, const char* title) {
    for (int i = 0; i < 2; i++)
        if (words[i] && std::strstr(title, words[i])) return true;
    return false;
}

}  // namespace

const LauncherControlRow kLauncherDefaultControls[kLauncherControlRows] = {
    {"Mover personaje", "Flechas de dirección / W A S D", "D-Pad y Stick Izquierdo"},
    {"Confirmar / Hablar / Acción", "Z  /  Espacio", "Botón A (PlayStation Cruz)"},
    {"Cancelar / Correr / Volver", "X", "Botón B (PlayStation Círculo)"},
    {"Menú de Objetos / Magia", "C  /  V", "Botón Y (PlayStation Triángulo)"},
    {"Cambiar líder / Fila", "A  /  Shift", "Gatillos LB / RB (L / R)"},
    {"Menú Principal / Pausa", "Enter / Intro", "Botón Start / Options"},
    {"Pantalla Completa", "Alt + Enter  /  F11", "Guía / Touchpad"},
    {"Salir del Juego", "Escape (Esc)", "Botón Back / Select"},
};

const char* const* launcher_rom_candidates(const char* title, int* count) {
    for (const RomRow& row : kRomRows) {
        if (!title || !row_matches(row.words, title)) continue;
        int n = 0;
        while (row.names[n]) n++;
        *count = n;
        return row.names;
    }
    *count = 2;
    return kFallbackNames;
}

const char* launcher_caption_for(const char* title) {
    for (const CaptionRow& row : kCaptionRows)
        if (title && row_matches(row.words, title)) return row.caption;
    return kLauncherDefaultCaption;
}
