// panel_shots OUTPUT_FOLDER [SYSTEM_ID ...]
// For each system (all descriptors when none is named) fills a launcher
// context from fixtures, walks the descriptor's three panel lists the way a
// driver does, and writes one PNG per visible panel into the output folder,
// named by system, tab and panel id. Exits 1 when any picture is missing.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/panels/launcher_panels.h"
#include "runtime/common/os.h"
#include "tests/support/panel_shots.h"

// The D-Bus client library SDL's video start-up loads keeps one buffer to
// the end of the process; the leak check ignores it, and only it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// Wide enough for three columns side by side, tall enough for the longest page.
constexpr int kWindowWidth = 1320;
constexpr int kWindowHeight = 1600;

const char* const* tab_list(const PlatformDescriptor* d, int tab) {
    return tab == 0 ? d->panels_tab0 : tab == 1 ? d->panels_tab1 : d->panels_tab2;
}

// The visible panels of one tab, in the descriptor's order; an id without a
// table row is a fault of the descriptor.
bool tab_panels(const PlatformDescriptor* d, const LauncherContext* ctx, int tab,
                std::vector<const LauncherPanel*>* out) {
    bool ok = true;
    for (const char* const* id = tab_list(d, tab); id && *id; id++) {
        const LauncherPanel* panel = launcher_panel_find(*id);
        if (!panel) {
            std::fprintf(stderr, "panel_shots: %s lists the unknown panel \"%s\"\n", d->id, *id);
            ok = false;
        } else if (!panel->visible || panel->visible(ctx)) {
            out->push_back(panel);
        }
    }
    return ok;
}

// Each panel gets the width its column would have in the tab.
float column_width(const std::vector<const LauncherPanel*>& panels, float spacing) {
    bool used[3] = {};
    int columns = 0;
    for (const LauncherPanel* p : panels)
        if (p->column >= 0 && p->column < 3 && !used[p->column]) {
            used[p->column] = true;
            columns++;
        }
    if (columns < 1) columns = 1;
    return std::floor((kWindowWidth - (columns - 1) * spacing) / columns);
}

bool shoot_system(PanelShotWindow* window, const PlatformDescriptor* d, const std::string& output,
                  const std::string& work) {
    std::string folder = work + "/" + d->id;
    std::string why;
    if (!os_make_directories(folder.c_str())) {
        std::fprintf(stderr, "panel_shots: cannot make %s\n", folder.c_str());
        return false;
    }
    auto ctx = std::make_unique<LauncherContext>();
    if (!panel_shots_fill_context(ctx.get(), d, folder, &why)) {
        std::fprintf(stderr, "panel_shots: %s: %s\n", d->id, why.c_str());
        return false;
    }
    std::printf("%s: %s, verdict %d, disc check %d\n", d->id, ctx->game_path, ctx->game_verdict,
                ctx->disc_check.disc_state);
    bool ok = true;
    for (int tab = 0; tab < 3; tab++) {
        std::vector<const LauncherPanel*> panels;
        ok = tab_panels(d, ctx.get(), tab, &panels) && ok;
        float width = column_width(panels, 16.0f);
        for (const LauncherPanel* panel : panels) {
            std::string name = panel_shot_name(d->id, tab, panel->panel_id);
            RgbPicture picture;
            if (!panel_shot_take(window, ctx.get(), panel, name.c_str(), width, &picture, &why)) {
                std::fprintf(stderr, "panel_shots: %s: %s\n", name.c_str(), why.c_str());
                ok = false;
                continue;
            }
            std::string path = output + "/" + name;
            if (!picture_write_png(path.c_str(), picture)) {
                std::fprintf(stderr, "panel_shots: cannot write %s\n", path.c_str());
                ok = false;
                continue;
            }
            std::printf("%s %dx%d\n", name.c_str(), picture.width, picture.height);
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: panel_shots OUTPUT_FOLDER [SYSTEM_ID ...]\n");
        return 2;
    }
    std::vector<const PlatformDescriptor*> systems;
    for (int i = 2; i < argc; i++) {
        const PlatformDescriptor* d = platform_descriptor_find(argv[i]);
        if (!d) {
            std::fprintf(stderr, "panel_shots: no system \"%s\"\n", argv[i]);
            return 2;
        }
        systems.push_back(d);
    }
    if (systems.empty())
        for (const PlatformDescriptor& d : g_platform_descriptors) systems.push_back(&d);

    std::string output = os_full_path(argv[1]);
    if (!os_make_directories(output.c_str())) {
        std::fprintf(stderr, "panel_shots: cannot make %s\n", output.c_str());
        return 1;
    }
    // The game files, and whatever the pages write, go to a folder of the
    // run's own, which is also the working folder.
    char work_template[] = "/tmp/panel_shots.XXXXXX";
    if (!mkdtemp(work_template)) {
        std::fprintf(stderr, "panel_shots: no work folder\n");
        return 1;
    }
    std::string work = work_template;
    if (chdir(work.c_str()) != 0) {
        std::fprintf(stderr, "panel_shots: cannot enter %s\n", work.c_str());
        os_remove_tree(work.c_str());
        return 1;
    }
    std::string why;
    PanelShotWindow* window = panel_shot_window_open(kWindowWidth, kWindowHeight, &why);
    bool ok = window != nullptr;
    if (!window) std::fprintf(stderr, "panel_shots: %s\n", why.c_str());
    if (window) {
        panel_shots_fill_pads();
        for (const PlatformDescriptor* d : systems) ok = shoot_system(window, d, output, work) && ok;
        panel_shots_release_pads();
    }
    panel_shot_window_close(window);
    os_remove_tree(work.c_str());
    return ok ? 0 : 1;
}
