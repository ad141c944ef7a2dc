/*
 * Draws the small text, button and container pieces that launcher pages are built from, and
 * answers questions about paths and display offers. The drawing functions work on Dear ImGui's
 * current window, so they belong inside a frame; launcher_text_ellipsis also needs one, as it
 * measures with the current font. The text functions read null as the empty text. The growing
 * child is the one part that keeps state: its begin and end calls share a stack of keys, and the
 * height measured at the end is used by the next begin.
 */
#include "launcher/panels/state/panel_helpers.h"

#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/state/launcher_state.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

namespace {

constexpr const char kEllipsis[] = "\xE2\x80\xA6";

// Length of the code point starting at text (1 for a stray byte).
size_t utf8_step(const char* text) {
    // The first byte is taken unread, so text must not be at its terminator, or the loop would
    // look past it. Callers test for the zero byte first. A two-byte letter such as C3 A9 gives 2.
    size_t n = 1;
    while (text[n] && text_utf8_continuation(static_cast<unsigned char>(text[n]))) n++;
    return n;
}

bool text_fits(const char* text, float width) { return ImGui::CalcTextSize(text).x <= width; }

bool stat_path(const char* path, struct stat* st) {
    if (stat(path, st) == 0) return true;
    // An absolute path has no second place to look. A relative one was tried against the working
    // directory and now goes to the executable's folder.
    if (path[0] == '/') return false;
    std::string absolute = os_executable_dir() + "/" + path;
    return stat(absolute.c_str(), st) == 0;
}

ImU32 header_colour() {
    if (!g_launcher_style) return ImGui::GetColorU32(ImGuiCol_Text);
    const LauncherColour& c = g_launcher_style->header_colour;
    return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a));
}

// Growing children open inside each other at most a few deep.
constexpr int kGrowingDepth = 16;
// Keys of the open children, innermost last. The end call needs its key back, because it is not
// given the id again.
ImGuiID g_growing_keys[kGrowingDepth];
int g_growing_depth = 0;

}  // namespace

const char* launcher_text_or_empty(const char* text) { return text ? text : ""; }

void launcher_coloured_text(const LauncherColour& colour, const char* text) {
    ImGui::TextColored(launcher_vec(colour), "%s", launcher_text_or_empty(text));
}

void launcher_section_header(const char* title) {
    title = launcher_text_or_empty(title);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 origin = ImGui::GetCursorScreenPos();
    float line = ImGui::GetTextLineHeight();
    ImU32 colour = header_colour();
    draw->AddRectFilled(ImVec2(origin.x, origin.y + line * 0.12f), ImVec2(origin.x + 3.0f, origin.y + line * 0.90f),
                        colour, 1.5f);
    // Spaced capitals: one glyph at a time with a little air after each.
    float x = origin.x + 10.0f;
    for (const char* c = title; *c;) {
        const char* end = c + utf8_step(c);
        draw->AddText(ImVec2(x, origin.y), colour, c, end);
        x += ImGui::CalcTextSize(c, end).x + 2.2f;
        c = end;
    }
    // Drawing into the draw list does not move the layout cursor, so this claims the space;
    // without it the next item would land on the title.
    ImGui::Dummy(ImVec2(x - origin.x, line));
    ImGui::Spacing();
}

const char* launcher_text_ellipsis(const char* text, float width, char* out, size_t size) {
    if (!out || size == 0) return out;
    text = launcher_text_or_empty(text);
    if (text_fits(text, width)) {
        text_copy(out, size, text);
        return out;
    }
    std::string candidate;
    // Drops one code point from the front per pass: "abcd" is tried as "…bcd", "…cd", "…d" and
    // then "…" alone.
    for (const char* tail = text; *tail;) {
        tail += utf8_step(tail);
        candidate.assign(kEllipsis).append(tail);
        if (text_fits(candidate.c_str(), width)) {
            text_copy(out, size, candidate.c_str());
            return out;
        }
    }
    // Even the bare ellipsis was too wide, so this result can exceed width.
    text_copy(out, size, kEllipsis);
    return out;
}

std::string launcher_lowercase(const char* text) {
    std::string out = launcher_text_or_empty(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string launcher_preset_display_name(const char* path) {
    path = launcher_text_or_empty(path);
    const char* name = path;
    for (const char* c = path; *c; c++) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    std::string out = name;
    size_t dot = out.rfind('.');
    // Cuts the last extension only, so "a.b.glslp" becomes "A.b". A dot in first place is kept, or
    // ".glslp" would end up empty.
    if (dot != std::string::npos && dot > 0) out.resize(dot);
    bool word_start = true;
    for (char& c : out) {
        if (c == '-' || c == '_' || c == '/') c = ' ';
        if (c == ' ' || c == '\t') {
            word_start = true;
            continue;
        }
        if (word_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Any other character ends the word start, even a digit, so "4xbr" stays "4xbr".
        word_start = false;
    }
    return out;
}

bool launcher_path_hidden(const char* path) {
    path = launcher_text_or_empty(path);
    const char* component = path;
    // The terminator is handled like a separator, so the last component is tested too before the
    // loop returns.
    for (const char* c = path;; c++) {
        if (*c == '/' || *c == '\\' || *c == '\0') {
            size_t length = static_cast<size_t>(c - component);
            // "." and ".." walk the tree; they hide nothing.
            bool walk = (length == 1 && component[0] == '.') || (length == 2 && component[0] == '.' && component[1] == '.');
            // Empty components, from a leading or doubled slash, are skipped by the length test.
            if (length > 0 && !walk && (component[0] == '_' || component[0] == '.')) return true;
            if (*c == '\0') return false;
            component = c + 1;
        }
    }
}

bool launcher_same_path(const char* stored, const char* path) {
    if (!stored || !path || !stored[0] || !path[0]) return false;
    struct stat a, b;
    // stat follows links, so different spellings and symbolic links to one file compare equal. If
    // either file is missing the answer is false, even for identical texts.
    if (!stat_path(stored, &a) || !stat_path(path, &b)) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void launcher_align_right(float w, float min_gap) {
    // Puts the cursor right behind the last item, so that the width read next is what remains on
    // this row. With 300 left and w at 80 the gap becomes 220; with 60 left it falls back to
    // min_gap.
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SameLine(0.0f, std::max(min_gap, ImGui::GetContentRegionAvail().x - w));
}

bool launcher_button(const char* label, float width, float height) {
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // The padding that centres the label: height 20 with a 16 pixel font gives 2. If the style's
    // padding is 4, the smaller value is pushed for this button; at height 30 the result is 7 and
    // the style is left alone.
    const float fit = height > 0.0f ? std::max(0.0f, (height - ImGui::GetFontSize()) * 0.5f) : padding.y;
    if (fit >= padding.y) return ImGui::Button(label, ImVec2(width, height));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding.x, fit));
    const bool clicked = ImGui::Button(label, ImVec2(width, height));
    ImGui::PopStyleVar();
    return clicked;
}

void launcher_begin_growing_child(const char* id, float width, bool border) {
    ImGuiID key = ImGui::GetID(id);
    // Read before BeginChild, while the parent's storage is current; the end call writes to the
    // same place.
    float height = ImGui::GetStateStorage()->GetFloat(key, 0.0f);
    // The first frame has no measure yet: one line.
    if (height < 1.0f) height = ImGui::GetFrameHeightWithSpacing() + 2.0f * ImGui::GetStyle().WindowPadding.y;
    if (g_growing_depth < kGrowingDepth) g_growing_keys[g_growing_depth] = key;
    // Counts even when the key array is full, so that each end still pairs with its own begin;
    // children beyond the limit just go without a saved height.
    g_growing_depth++;
    ImGui::BeginChild(key, ImVec2(width, height), border, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

void launcher_end_growing_child() {
    // The content ends one item gap above the cursor; the bottom padding
    // mirrors the top one.
    float content = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + ImGui::GetCursorStartPos().y;
    // The height is measured before this call, while the cursor is still the child's. The storage
    // write has to follow it, once the parent is current again.
    ImGui::EndChild();
    if (g_growing_depth == 0) return;
    g_growing_depth--;
    if (g_growing_depth < kGrowingDepth) {
        // The floor of 1 marks the height as measured; a smaller value would make begin fall back
        // to its one-line default.
        ImGui::GetStateStorage()->SetFloat(g_growing_keys[g_growing_depth], content > 1.0f ? content : 1.0f);
    }
}

// One offer is enough. A new setting for the long layout must be added here too, or a host
// offering nothing else gets the short one.
bool launcher_display_extended(const LauncherContext* ctx) {
    if (!ctx) return false;
    return ctx->window_size_offer || launcher_renderer_offered(ctx) || ctx->resolution_offer ||
           ctx->antialiasing_offer || ctx->texture_filter_offer || ctx->fmv_filter_offer || ctx->screen_model_offer ||
           ctx->scanlines_offer || ctx->frame_interp_offer || ctx->rewind_offer || ctx->skip_fmv_offer;
}
