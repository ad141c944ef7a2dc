// Small helpers every panel and page shares: text handling, path tests,
// the section header and the display page's layout choice.
#pragma once
#include <cstddef>
#include <string>

struct LauncherContext;
struct LauncherColour;
struct LauncherStyle;

// The text, or the empty text for none. Every label passes through it.
const char* launcher_text_or_empty(const char* text);

// The text (none: the empty text) in the colour.
void launcher_coloured_text(const LauncherColour& colour, const char* text);
// A section title with its accent bar, in the style's header colour.
void launcher_section_header(const char* title);
// The text when it fits width; else "…" and the shortest tail that fits;
// else "…" alone. Cuts fall on code-point boundaries.
const char* launcher_text_ellipsis(const char* text, float width, char* out, size_t size);

// A-Z lower-cased, every other byte as it is.
std::string launcher_lowercase(const char* text);
// "crt-royale_fast.glslp" reads "Crt Royale Fast".
std::string launcher_preset_display_name(const char* path);
// True when a component of the path begins with "_" or ".".
bool launcher_path_hidden(const char* path);
// True when both name the same existing file (device and inode); a relative
// path is tried as given, then against the executable's folder.
bool launcher_same_path(const char* stored, const char* path);

// Continues the row so that an item w wide ends at the content region's
// right edge, and at least min_gap after the last item.
void launcher_align_right(float w, float min_gap);

// A button of the given size (0: fit the label, below 0: to the right edge)
// whose label sits in the middle even when it is lower than the style's
// frame: the frame padding alone would push the label to the bottom edge.
bool launcher_button(const char* label, float width, float height);

// A child window as tall as its content was on the last frame, without
// scrolling; width 0 fills the row. Every begin is paired with an end.
void launcher_begin_growing_child(const char* id, float width, bool border);
void launcher_end_growing_child();

// The display page's long layout: any of the host's longer display offers.
bool launcher_display_extended(const LauncherContext* ctx);

// The driver's style, or one made of Dear ImGui's own colours and spacing.
const LauncherStyle& launcher_page_style(const LauncherStyle* style);
