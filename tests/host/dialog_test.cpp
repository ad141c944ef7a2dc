// The dialog layer without a display: no dialog tool is started (it would
// only warn and answer like a cancel), so every dialog is unavailable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/dialog.h"
#include "host/rom_choice.h"
#include "tests/host/rom_test_support.h"

namespace {

class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name), had_(getenv(name) != nullptr) {
        if (had_) value_ = getenv(name);
    }
    ~SavedVariable() {
        if (had_) setenv(name_, value_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string value_;
};

TEST(Dialog, WithoutADisplayNoToolRunsAndEveryDialogIsUnavailable) {
    FakeDialog dialog;
    TempDir dir;
    dialog.queue(dir.file("a.sfc") + "\n" + dir.file("b.sfc") + "\n");
    EXPECT_TRUE(dialog_available()) << "the stand-in runs with a display named";
    SavedVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(dialog_available());
    char out[256] = "keep";
    const DialogFilter filter = {"SNES ROMs (*.sfc;*.smc)", "*.sfc *.smc"};
    EXPECT_EQ(dialog_open_file("Select", &filter, 1, out, sizeof out), kDialogUnavailable);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(dialog_save_file("Save", &filter, 1, out, sizeof out), kDialogUnavailable);
    EXPECT_EQ(dialog_select_folder("Folder", dir.path.c_str(), out, sizeof out), kDialogUnavailable);
    EXPECT_FALSE(rom_open_file_dialog(out, sizeof out));
    dialog_show_warning("Wrong ROM", "text");  // nor through SDL's own box, which would start it too
    EXPECT_EQ(dialog.log(), "") << "zenity never started";
}

}  // namespace
