// Every label a cycling option can show, so that a page can give its button
// a width that does not jump as the player cycles.
#include <cstring>

#include "launcher/panels/state/launcher_state.h"
#include "runtime/common/text.h"

namespace {

constexpr int kLabelCells = 64;
constexpr int kLabelBytes = 64;

// Process-wide scratch: the walk runs on the launcher's thread only.
LauncherContext g_label_scratch;
char g_label_cells[kLabelCells][kLabelBytes];

}  // namespace

int launcher_option_labels(const LauncherContext* ctx, LauncherCycleOp cycle, LauncherLabelOp label,
                           LauncherMeasure measure, void* user) {
    if (!ctx || !cycle || !label) return 0;
    g_label_scratch = *ctx;
    int count = 0;
    for (int step = 0; step < kLabelCells; step++) {
        char text[kLabelBytes];
        text_copy(text, sizeof(text), label(&g_label_scratch));
        bool seen = false;
        for (int i = 0; i < count && !seen; i++) seen = strcmp(g_label_cells[i], text) == 0;
        if (seen) break;
        memcpy(g_label_cells[count], text, sizeof(text));
        if (measure) measure(g_label_cells[count], user);
        count++;
        cycle(&g_label_scratch);
    }
    return count;
}
