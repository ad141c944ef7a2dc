// What the picker tests share: environment and working-folder guards, small
// files, and a stand-in dialog tool on PATH.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/cwd_guard.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unserved_display.h"

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A stand-in zenity or kdialog, alone on PATH with a display named that no
// server answers: it appends its arguments, one a line, and a line "--" to
// the log, and answers a file dialog with the text of the answer file (a
// cancel when that file is missing). Only shell built-ins, so PATH needs
// nothing else.
class FakeDialogTool {
public:
    TempDir dir;
    explicit FakeDialogTool(const char* tool = "zenity")
        : path_("PATH", dir.path.c_str()),
          display_("DISPLAY", unserved_.name().c_str()),
          wayland_("WAYLAND_DISPLAY", nullptr) {
        std::string script = dir.file(tool);
        write_text(script, "#!/bin/sh\n"
                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + dir.file("log") + "'; done\n"
                           "printf -- '--\\n' >> '" + dir.file("log") + "'\n"
                           "case \"$*\" in *--warning*|*--sorry*) exit 0;; esac\n"
                           "[ -f '" + dir.file("answer") + "' ] || exit 1\n"
                           "while IFS= read -r line; do printf '%s\\n' \"$line\"; done < '" + dir.file("answer") + "'\n"
                           "exit 0\n");
        chmod(script.c_str(), 0755);
    }
    void answer(const std::string& path) { write_text(dir.file("answer"), path + "\n"); }
    // The argument vectors of every run so far, in order.
    std::vector<std::vector<std::string>> runs() const {
        std::vector<std::vector<std::string>> all(1);
        std::istringstream in(read_text(dir.file("log")));
        for (std::string line; std::getline(in, line);) {
            if (line == "--") all.emplace_back();
            else all.back().push_back(line);
        }
        all.pop_back();
        return all;
    }

private:
    UnservedDisplay unserved_;
    EnvGuard path_, display_, wayland_;
};
