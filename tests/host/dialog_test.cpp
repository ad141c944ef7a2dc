// The dialog layer: without a display no dialog tool is started (it would
// only warn and answer like a cancel), so every dialog is unavailable; with
// one, an open dialog starts at the file it is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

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
    EXPECT_EQ(dialog_open_file("Select", nullptr, &filter, 1, out, sizeof out), kDialogUnavailable);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(dialog_save_file("Save", &filter, 1, out, sizeof out), kDialogUnavailable);
    EXPECT_EQ(dialog_select_folder("Folder", dir.path.c_str(), out, sizeof out), kDialogUnavailable);
    EXPECT_FALSE(rom_open_file_dialog(out, sizeof out));
    dialog_show_warning("Wrong ROM", "text");  // nor through SDL's own box, which would start it too
    EXPECT_EQ(dialog.log(), "") << "zenity never started";
}

// Where each tool is told to start: zenity's --filename, kdialog's start
// path (the argument after --getopenfilename); "" when it is not told.
std::string start_argument(const char* tool, const std::vector<std::string>& argv) {
    if (std::string(tool) == "kdialog") {
        for (size_t i = 0; i + 1 < argv.size(); i++)
            if (argv[i] == "--getopenfilename") return argv[i + 1] == "." ? "" : argv[i + 1];
        return "(no --getopenfilename)";
    }
    std::string found;
    for (const std::string& a : argv)
        if (a.rfind("--filename=", 0) == 0) found += a.substr(11);
    return found;
}

TEST(Dialog, AnOpenDialogStartsAtTheFileItIsGivenWhenThatExists) {
    TempDir dir;
    const std::string rom = dir.file("game.sfc");
    const std::string odd = dir.file("-odd.sfc");
    write_bytes(rom, {1});
    write_bytes(odd, {1});
    char old_cwd[4096];
    ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    struct Case {
        const char* start;
        std::string expected;  // "": the tool's own starting folder
    } cases[] = {
        {rom.c_str(), rom},
        {"-odd.sfc", odd},  // made absolute, so it is never read as an option
        {"", ""},
        {nullptr, ""},
        {"missing.sfc", ""},
        {dir.path.c_str(), ""},  // a folder is no file to start at
    };
    const DialogFilter filter = {"SNES ROMs (*.sfc;*.smc)", "*.sfc *.smc"};
    for (const char* tool : {"zenity", "kdialog"}) {
        FakeDialog dialog(tool);
        setenv("PATH", dialog.dir.path.c_str(), 1);  // the stand-in alone: no real zenity beside it
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tool) + " from " + (c.start ? c.start : "(none)"));
            char out[256];
            EXPECT_EQ(dialog_open_file("Select", c.start, &filter, 1, out, sizeof out), kDialogCancelled);
            EXPECT_EQ(start_argument(tool, dialog.last_argv()), c.expected);
        }
    }
    ASSERT_EQ(chdir(old_cwd), 0);
}

}  // namespace
