// Small drawing helpers shared by the page's columns and tabs.
#pragma once
#include <imgui.h>

#include "runtime/common/host_log.h"

struct LauncherUi;

namespace launcher_ui {

const ImVec4 kOrange(1.0f, 0.45f, 0.0f, 0.95f);
const ImVec4 kGreen(0.20f, 0.88f, 0.45f, 1.0f);
const ImVec4 kNote(0.55f, 0.63f, 0.74f, 1.0f);
const ImVec4 kRowLabel(0.75f, 0.80f, 0.90f, 1.0f);
const ImVec4 kMuted(0.70f, 0.76f, 0.85f, 1.0f);
const ImVec4 kHeading(0.90f, 0.93f, 0.98f, 1.0f);
const ImVec4 kSection(1.0f, 0.5f, 0.05f, 1.0f);
const ImVec4 kWhite(1, 1, 1, 1);
// What stops or costs the player something: a refused file, no sound, no saves.
const ImVec4 kWarning(1.0f, 0.65f, 0.15f, 1.0f);

// Moves the cursor down without an item (and its spacing).
void gap(float pixels);
// Text in a font (the current one when it is missing) and colour, wrapped
// at the column's edge.
void text(ImFont* font, const ImVec4& colour, const char* text);
void textf(ImFont* font, const ImVec4& colour, const char* format, ...) TESSERA_PRINTF(3, 4);
// A row's label at the left; the row's buttons follow from x = 320s.
void row_label(const LauncherUi* ui, const char* label);
// A choice button of a row: the current value is orange whatever its word
// ("No" as much as "Sí") and does nothing; at least as wide as its label;
// beside the row's last choice (8s after it) when beside, and under the
// row's first where the column has no room for it there. True when another
// value was clicked.
bool choice(const LauncherUi* ui, bool beside, const char* label, bool current, float width, float height);
// The same text drawn at a point through the window's draw list.
void draw_text(ImFont* font, float size, ImVec2 at, ImU32 colour, const char* text);

}  // namespace launcher_ui
