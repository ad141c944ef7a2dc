// The shader presets the display page offers: the .glsl and .glslp files
// under assets/shaders beside the executable (no part of the path starting
// with "_" or "."), and the row that picks one, browses for another or
// opens the folder.
#pragma once
#include <string>
#include <vector>

struct LauncherContext;
struct LauncherStyle;

struct LauncherShaderPreset {
    std::string preset_name;  // what the list shows
    std::string preset_path;  // the file's full path as found
};

// Sorted by preset_name, byte-wise.
extern std::vector<LauncherShaderPreset> g_launcher_shader_presets;
// The absolute shader folder, set by the first scan (a test may point it
// elsewhere after that).
extern std::string g_launcher_shader_folder;

// Rebuilds g_launcher_shader_presets; links to folders are not followed.
void launcher_scan_shaders();

// What the context keeps for a chosen preset: for the Super Nintendo the
// path under "assets/shaders", for every other system the path relative to
// the current folder; the full path when no relative path can be made.
std::string launcher_shader_stored_path(const LauncherContext* ctx, const char* preset_path);
// The preset the stored path names; none when no listed file is it.
const LauncherShaderPreset* launcher_shader_current(const LauncherContext* ctx);

// Label "Shader", then its control x after the label's start (0: one column
// gap after it).
void launcher_page_shader_preset(LauncherContext* ctx, const LauncherStyle* style, float x);
