// A quit signal while a box is on screen, through the real program: SDL's
// message box (the sound device's refusal, also after Play in the
// launcher), a zenity warning (a coprocessor without its firmware) and the
// launcher's file dialog.
// However the signal comes (a terminal's Ctrl+C to the whole process
// group, a kill of the program alone), the run ends at once with its usual
// last line and its saves, and the box's process ends with it; it does so
// too when the program is killed outright.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_windows.h"
#include "tests/host/xvfb_fixture.h"

namespace quit_signal_boxes {

// Well before the 30 s after which a stalled end is cut short.
constexpr uint64_t kPromptEndMs = 10000;

// A process as /proc shows it, told apart from a later one of its pid by
// its start time.
struct ProcessMark {
    pid_t pid = 0;
    pid_t parent = 0;
    unsigned long long start = 0;
};

// False for a process that is gone or has ended (a zombie).
bool read_process(pid_t pid, ProcessMark* mark) {
    std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return false;
    // After the name: state, parent, then 17 more fields to the start time.
    std::vector<std::string> fields;
    for (size_t at = name_end + 2; at < stat.size() && fields.size() < 20;) {
        size_t end = stat.find(' ', at);
        if (end == std::string::npos) end = stat.size();
        fields.push_back(stat.substr(at, end - at));
        at = end + 1;
    }
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return false;
    mark->pid = pid;
    mark->parent = (pid_t)atoi(fields[1].c_str());
    mark->start = strtoull(fields[19].c_str(), nullptr, 10);
    return true;
}

// Every live process below root.
std::vector<ProcessMark> descendants(pid_t root) {
    std::map<pid_t, std::vector<ProcessMark>> children;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            pid_t pid = (pid_t)atoi(e->d_name);
            ProcessMark m;
            if (pid > 0 && read_process(pid, &m)) children[m.parent].push_back(m);
        }
        closedir(d);
    }
    std::vector<ProcessMark> found;
    std::vector<pid_t> next = {root};
    while (!next.empty()) {
        pid_t parent = next.back();
        next.pop_back();
        for (const ProcessMark& m : children[parent]) {
            found.push_back(m);
            next.push_back(m.pid);
        }
    }
    return found;
}

bool still_running(const ProcessMark& m) {
    ProcessMark now;
    return read_process(m.pid, &now) && now.start == m.start;
}

// The Autosave of a ROM other than the title's is named after the ROM.
bool autosave_written(const TempDir& dir) {
    std::vector<std::string> names;
    os_list_directory(dir.file("saves").c_str(), &names);
    for (const std::string& name : names)
        if (name.size() > 13 && name.compare(name.size() - 13, 13, ".autosave.sav") == 0 &&
            read_all(dir.file(("saves/" + name).c_str())).size() > 131072u)
            return true;
    return false;
}

enum Box { kSoundRefusal, kSoundRefusalAfterPlay, kFirmwareWarning, kRomPicker };
const char* const kBoxNames[] = {"the sound refusal (SDL's box)", "the sound refusal after Play in the launcher",
                                 "the firmware warning (zenity)", "the launcher's file dialog (zenity)"};
const char* const kLauncherWindow = "Lumen Drift \xE2\x80\x94 Launcher";
const char* const kRomDialog = "Selecciona la ROM de Super Nintendo (.sfc, .smc)";

struct BoxRun {
    Box box;
    int signal;
    bool to_group;  // as a terminal's Ctrl+C: to the program's whole process group
};

const char* signal_name(int s) {
    switch (s) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "SIGKILL";
    }
}

class QuitSignalBoxes : public XvfbDisplay {
protected:
    void SetUp() override {
        for (const char* tool : {"zenity", "setsid"})
            if (!tool_on_path(tool)) GTEST_SKIP() << tool << " is not installed";
        XvfbDisplay::SetUp();
    }

    // The launcher's page is drawn, so its loop takes keys: some of its
    // pixels are lit.
    bool launcher_drawn(XShownWindow* launcher) {
        *launcher = x_shown_window(display, kLauncherWindow);
        if (!launcher->id) return false;
        int w = 0, h = 0;
        std::vector<uint32_t> px = x_window_pixels(x, launcher->id, &w, &h);
        int lit = 0;
        for (uint32_t p : px) lit += (p & 0xF0F0F0) != 0;
        return lit > 1000;
    }

    // What went wrong with one run ("" when nothing did).
    std::string run_box(const BoxRun& r) {
        TempDir dir;
        const bool in_launcher = r.box == kSoundRefusalAfterPlay || r.box == kRomPicker;
        std::string program = TESSERA_PROGRAM;
        std::vector<std::string> args = {"--config", dir.file("config.ini"),
                                          in_launcher ? "--launcher" : "--no-launcher"};
        // A sound device that does not open: SDL's disk driver aimed at a
        // folder that is not there.
        std::vector<std::string> more = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/nonexistent-folder/audio.raw",
                                         "TESSERA_DSP1_ROM", "TESSERA_RUN_FRAMES=100000000"};
        if (r.box == kFirmwareWarning) {
            write_all(dir.file("config.ini"), "[General]\nAutosave = 1\n[Sound]\nEnableAudio = 0\n");
            write_all(dir.file("dsp1.sfc"), dsp1_rom());
            args.push_back(dir.file("dsp1.sfc"));
        } else if (r.box == kRomPicker) {
            // A copy in a fresh folder finds no ROM: Return opens the file dialog.
            program = copy_program(dir.path);
            args = {"--launcher"};
        } else {
            write_all(dir.file("config.ini"), "[Sound]\nEnableAudio = 1\n");
            args.push_back(TESSERA_DEMO_ROM);
        }
        // setsid runs the program in a process group of its own, which the
        // test can signal whole without signalling itself.
        ChildSpec spec;
        spec.args = {"setsid", program};
        spec.args.insert(spec.args.end(), args.begin(), args.end());
        spec.env = env(more);
        spec.dir = dir.path;
        spec.out = dir.file("output.txt");
        spec.err_to_out = true;
        ChildProcess run;
        std::string why;
        if (!run.start(spec, &why)) return why;
        const std::string log = dir.file("output.txt");
        if (in_launcher) {
            XShownWindow launcher;
            if (!wait_until([&] { return launcher_drawn(&launcher); }, 60)) return "no launcher\n" + read_all(log);
            if (!x_focus(display, launcher)) return "the launcher never took the focus";
            run_tool({"xdotool", "key", "Return"}, display);
        }
        // The box, made by a process of the program's: the file dialog, or a
        // small window of the game's name (the game's own is 960 x 720, and
        // hidden or not made yet).
        XShownWindow box;
        std::vector<ProcessMark> box_processes;
        if (!wait_until([&] {
                box = x_shown_window(display, r.box == kRomPicker ? kRomDialog : kProgramWindow);
                box_processes = descendants(run.pid());
                return box.id && (r.box == kRomPicker || x_window_place(display, box.id).height < 400) &&
                       !box_processes.empty();
            }, 60))
            return "no box came\n" + read_all(log);
        if (getpgid(run.pid()) != run.pid()) return "the program has no process group of its own";
        const uint64_t sent = os_monotonic_ms();
        kill(r.to_group ? -run.pid() : run.pid(), r.signal);
        int code = run.wait(60);
        const uint64_t took = os_monotonic_ms() - sent;
        std::string wrong;
        if (took > kPromptEndMs) wrong += "it ended " + std::to_string(took) + " ms after the signal; ";
        // A box process ends with the program at once, or a moment later by
        // its death signal.
        std::vector<ProcessMark> left;
        wait_until([&] {
            left.clear();
            for (const ProcessMark& m : box_processes)
                if (still_running(m)) left.push_back(m);
            return left.empty();
        }, 10);
        for (const ProcessMark& m : left) {
            wrong += "box process " + std::to_string(m.pid) + " still runs; ";
            kill(m.pid, SIGKILL);
        }
        if (r.signal == SIGKILL) return wrong;
        std::string output = read_all(log);
        // The sound refusal stands: that game never started.
        const int expected = r.box == kSoundRefusal || r.box == kSoundRefusalAfterPlay ? 1 : 0;
        if (code != expected) wrong += "exit code " + std::to_string(code) + "; ";
        const std::string said = std::string("quit signal: ") + signal_name(r.signal);
        const std::string last = last_line(output);
        if (last.size() < said.size() || last.compare(last.size() - said.size(), said.size(), said) != 0)
            wrong += "the last line is \"" + last + "\"; ";
        if (read_all(dir.file("last_run_report.json")).find("\"reason\": \"atexit\"") == std::string::npos)
            wrong += "no run report; ";
        if (r.box == kFirmwareWarning && !autosave_written(dir)) wrong += "no Autosave; ";
        if (!wrong.empty()) wrong += "\n" + output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
        return wrong;
    }
};

TEST_F(QuitSignalBoxes, AQuitSignalEndsTheRunAndItsBoxAtOnce) {
    const BoxRun runs[] = {
        {kSoundRefusal, SIGINT, true},          {kSoundRefusal, SIGINT, false},
        {kSoundRefusal, SIGTERM, false},        {kSoundRefusal, SIGHUP, true},
        {kSoundRefusal, SIGKILL, false},        {kSoundRefusalAfterPlay, SIGINT, true},
        {kSoundRefusalAfterPlay, SIGINT, false}, {kFirmwareWarning, SIGINT, true},
        {kFirmwareWarning, SIGINT, false},      {kFirmwareWarning, SIGTERM, true},
        {kFirmwareWarning, SIGHUP, false},      {kFirmwareWarning, SIGKILL, false},
        {kRomPicker, SIGINT, true},             {kRomPicker, SIGINT, false},
        {kRomPicker, SIGTERM, false},
    };
    for (const BoxRun& r : runs) {
        std::string wrong = run_box(r);
        EXPECT_EQ(wrong, "") << signal_name(r.signal) << (r.to_group ? " to the process group" : " to the program")
                             << " during " << kBoxNames[r.box];
    }
}

}  // namespace quit_signal_boxes
