#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "launcher/panels/state/launcher_state.h"

#include "host/dialog.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

// A cancel changes nothing: the page keeps its old value. A path longer
// than the context's path fields is refused, since a cut one would name
// another file.
template <typename Store>
LauncherPickerDone when_chosen(const char* title, Store store) {
    // The title may be built for this request, so the completion keeps a copy.
    return [title = std::string(title), store = std::move(store)](const char* path) {
        if (!path) return;
        if (std::strlen(path) >= (size_t)kLauncherPathBytes) {
            dialog_show_warning(title.c_str(),
                                "That path is too long for the launcher; choose one of at most 511 characters.");
            return;
        }
        store(path);
    };
}

void pick_folder(LauncherContext* ctx, const char* title, void (*set)(LauncherContext*, const char*)) {
    launcher_picker_select_folder(ctx, title, when_chosen(title, [ctx, set](const char* path) { set(ctx, path); }));
}

}  // namespace

LauncherPickerDone launcher_picker_when_chosen(const char* title, std::function<void(const char*)> store) {
    return when_chosen(title, std::move(store));
}

void launcher_pick_hd_pack_folder(LauncherContext* ctx) {
    pick_folder(ctx, "Select HD pack folder (contains hires.txt)", launcher_set_hd_pack_path);
}

void launcher_pick_msu1_folder(LauncherContext* ctx) {
    pick_folder(ctx, "Select MSU-1 music folder", launcher_set_msu1_folder);
}

void launcher_pick_shader_preset(LauncherContext* ctx) {
    const char* title = "Select GLSL shader";
    launcher_picker_open_file(ctx, title, {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                              when_chosen(title, [ctx](const char* path) { launcher_set_shader_preset(ctx, path); }));
}
