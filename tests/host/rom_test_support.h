// Small ROM images and files for identification tests, the rom.cfg beside
// the test executable kept aside, and a stand-in file dialog.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "host/exe_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unserved_display.h"

// A LoROM image with a header at $7FC0 whose checksum and complement are valid.
inline std::vector<uint8_t> make_lorom(size_t size, const char* title, uint8_t region, uint8_t version) {
    std::vector<uint8_t> rom(size);
    for (size_t i = 0; i < size; i++) rom[i] = (uint8_t)(i * 7 + 3);
    uint8_t* h = rom.data() + 0x7FC0;
    for (int i = 0; i < 21; i++) h[i] = ' ';
    for (int i = 0; title[i] && i < 21; i++) h[i] = (uint8_t)title[i];
    h[21] = 0x20;
    h[25] = region;
    h[27] = version;
    h[28] = 0xFF, h[29] = 0xFF, h[30] = 0, h[31] = 0;  // any valid pair adds the same
    h[60] = 0x00, h[61] = 0x80;
    uint32_t sum = 0;
    for (uint8_t b : rom) sum += b;  // power-of-two sizes only
    uint16_t checksum = (uint16_t)sum;
    h[30] = (uint8_t)checksum, h[31] = (uint8_t)(checksum >> 8);
    h[28] = (uint8_t)~checksum, h[29] = (uint8_t)(~checksum >> 8);
    return rom;
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back((uint8_t)c);
    std::fclose(f);
    return out;
}

inline std::string test_roms_dir() {
    const char* env = std::getenv("TESSERA_TEST_ROMS");
    return env && env[0] ? env : TESSERA_DEFAULT_TEST_ROMS;
}

inline std::string rom_cfg_path() {
    char path[1024];
    EXPECT_TRUE(host_exe_relative_path("rom.cfg", path, sizeof(path)));
    return path;
}

// Keeps an existing rom.cfg beside the test executable and puts it back.
class RomCfgGuard {
public:
    RomCfgGuard() : path_(rom_cfg_path()), saved_(read_bytes(path_)), existed_(access(path_.c_str(), F_OK) == 0) {
        std::remove(path_.c_str());
    }
    ~RomCfgGuard() {
        if (existed_) write_bytes(path_, saved_);
        else std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<uint8_t> saved_;
    bool existed_;
};

// A stand-in zenity (or kdialog) on PATH, with a display named that no
// server answers: logs its first argument, keeps the last run's whole
// argument vector, and answers a file dialog with the next line of a queue
// file (cancel when it is empty).
class FakeDialog {
public:
    TempDir dir;
    UnservedDisplay unserved;
    std::string old_path;
    bool had_display = std::getenv("DISPLAY") != nullptr;
    std::string old_display = had_display ? std::getenv("DISPLAY") : "";
    explicit FakeDialog(const char* tool = "zenity") {
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("DISPLAY", unserved.name().c_str(), 1);  // the dialogs run only with a display named
        std::string script = dir.file(tool);
        std::string text =
            "#!/bin/sh\n"
            "echo \"$1\" >> '" + dir.file("log") + "'\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + dir.file("argv") + "'\n"
            "case \" $* \" in *' --file-selection '*|*' --getopenfilename '*|*' --getsavefilename '*)\n"
            "  q='" + dir.file("queue") + "'\n"
            "  first=$(head -n 1 \"$q\" 2>/dev/null)\n"
            "  [ -z \"$first\" ] && exit 1\n"
            "  sed -i 1d \"$q\"\n"
            "  echo \"$first\";;\n"
            "esac\n"
            "exit 0\n";
        write_bytes(script, std::vector<uint8_t>(text.begin(), text.end()));
        chmod(script.c_str(), 0755);
        setenv("PATH", (dir.path + ":/usr/bin:/bin").c_str(), 1);
    }
    ~FakeDialog() {
        setenv("PATH", old_path.c_str(), 1);
        if (had_display) setenv("DISPLAY", old_display.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    void queue(const std::string& lines) { write_bytes(dir.file("queue"), std::vector<uint8_t>(lines.begin(), lines.end())); }
    std::string log() {
        std::vector<uint8_t> b = read_bytes(dir.file("log"));
        return std::string(b.begin(), b.end());
    }
    // The last run's arguments, one a line.
    std::vector<std::string> last_argv() {
        std::vector<uint8_t> b = read_bytes(dir.file("argv"));
        std::vector<std::string> args;
        std::string line;
        for (uint8_t c : b) {
            if (c != '\n') {
                line += (char)c;
                continue;
            }
            args.push_back(line);
            line.clear();
        }
        return args;
    }
};
