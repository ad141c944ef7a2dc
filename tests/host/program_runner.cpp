/*
 * Runs the real program as a child process for the tests and reads back what it wrote. A test
 * fills a temporary folder, starts the program in it with its output going to a log there, and
 * then either waits for the exit or polls the log for a line before sending keys through a tool.
 * The other helpers make input files and bring output into a form that can be compared.
 */
#include "tests/host/program_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "runtime/common/os.h"
#include "tests/support/x_windows.h"

// To the end it has reached: the logs and traces the tests poll are still
// being written, and os_read_file refuses a file that grows while it is read.
std::string read_all(const std::string& path) {
    FILE* f = os_open_regular_file(path.c_str(), nullptr);
    if (!f) return "";
    std::string text;
    // The size is checked before each chunk, so a runaway log stops growing the string at about
    // 256 MiB.
    char chunk[1 << 16];
    size_t n;
    while (text.size() < (256u << 20) && (n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    fclose(f);
    return text;
}

void write_all(const std::string& path, const std::string& text) {
    // Binary mode keeps states and ROMs byte for byte. No folder is made here, so the caller
    // creates the parents first.
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

static ChildProcess start(const std::string& program, const TempDir& dir, const std::string& log,
                          const std::string& errors, const std::vector<std::string>& args,
                          const std::vector<std::string>& env) {
    ChildSpec spec;
    spec.args = {program};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.env = env;
    spec.dir = dir.path;
    spec.out = log;
    spec.err = errors;
    // Without a file of its own, stderr joins stdout in the one log.
    spec.err_to_out = errors.empty();
    ChildProcess child;
    std::string why;
    // This marks the test failed but does not end it: the caller still gets the child, which never
    // started.
    if (!child.start(spec, &why)) ADD_FAILURE() << why;
    return child;
}

ChildProcess start_program(const TempDir& dir, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, bool split) {
    return start(TESSERA_PROGRAM, dir, dir.file("output.txt"), split ? dir.file("errors.txt") : std::string(), args,
                 env);
}

ChildProcess start_program_as(const std::string& program, const TempDir& dir, const std::string& log_name,
                              const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return start(program, dir, dir.file(log_name.c_str()), std::string(), args, env);
}

std::string copy_program(const std::string& folder, const char* program) {
    std::string copy = folder + "/tessera";
    write_all(copy, read_all(program));
    // A file made by fopen has no execute permission, so the copy could not be started without
    // this.
    if (chmod(copy.c_str(), 0755) != 0) return "";
    return copy;
}

std::string battery_image(size_t size, uint16_t counter) {
    std::string s(size, '\0');
    // Needs a size of at least 4 for the fixed bytes below. Images of one size differ only in the
    // counter, stored low byte first: 0x1234 gives 34 12.
    for (size_t i = 4; i < size; i++) s[i] = (char)(i * 13 + 7);
    s[0] = (char)(counter & 0xFF);
    s[1] = (char)(counter >> 8);
    s[2] = 0x4C;
    s[3] = 0x44;
    return s;
}

std::string dsp1_rom() {
    std::string rom(0x8000, '\0');
    rom[0] = (char)0x80, rom[1] = (char)0xFE;  // BRA to itself
    const char name[] = "DSP TEST             ";
    rom.replace(0x7FC0, 21, name, 21);
    rom[0x7FD5] = 0x20;
    rom[0x7FD6] = 0x03;
    rom[0x7FD7] = 0x08;
    rom[0x7FD9] = 0x01;
    // The reset vector, low byte first: 0x8000, where a LoROM cartridge shows offset 0 and so the
    // branch above.
    rom[0x7FFC] = 0x00, rom[0x7FFD] = (char)0x80;
    uint16_t sum = 0;
    for (unsigned char b : rom) sum = (uint16_t)(sum + b);
    // Summed while those four bytes are still zero. Each checksum byte and its complement add
    // 0xFF, as 0x34 and 0xCB do, so the total is the same for every sum.
    sum = (uint16_t)(sum + 0xFF + 0xFF);  // the complement and checksum bytes add 0x1FE
    rom[0x7FDC] = (char)~sum, rom[0x7FDD] = (char)(~sum >> 8);
    rom[0x7FDE] = (char)sum, rom[0x7FDF] = (char)(sum >> 8);
    return rom;
}

std::string last_line(const std::string& text) {
    // Trailing newlines go first, so "a\nb\n\n" gives "b". When either search finds nothing, npos
    // + 1 wraps to 0: empty text stays empty and a single line is returned whole.
    std::string lines = text.substr(0, text.find_last_not_of('\n') + 1);
    return lines.substr(lines.find_last_of('\n') + 1);
}

std::string unlettered(const std::string& text) {
    // Names that differ only in these twelve characters become equal and can be compared.
    static const std::regex letters("\\.tessera-[A-Za-z0-9]{12}\\.tmp");
    return std::regex_replace(text, letters, ".tessera-*.tmp");
}

bool wait_for_text(const std::string& path, const std::string& text, int limit_seconds) {
    // Each poll reads the log from its start, so text already there counts at once; a second
    // occurrence cannot be awaited this way.
    return wait_until([&] { return read_all(path).find(text) != std::string::npos; }, limit_seconds);
}

int run_program(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
                std::string* output, int limit_seconds) {
    // The log is read only after the wait, when the program has written its last line.
    int code = start_program(dir, args, env).wait(limit_seconds);
    *output = read_all(dir.file("output.txt"));
    return code;
}

std::vector<std::string> rom_args(const TempDir& dir) {
    // The ROM stays last: callers insert further options before it.
    return {"--config", dir.file("config.ini"), "--no-launcher", TESSERA_DEMO_ROM};
}

const std::vector<std::string> kDummyDrivers = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string>& more) {
    // env is a copy, so a shared list such as kDummyDrivers stays as it is.
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

int run_tool(const std::vector<std::string>& args, const std::string& display) {
    ChildSpec spec;
    spec.args = args;
    spec.env = {"DISPLAY=" + display};
    ChildProcess tool;
    // 127 is the shell's status for a command not found, so a tool that cannot start looks like
    // any failed one.
    if (!tool.start(spec)) return 127;
    return tool.wait();
}

unsigned long focus_program_window(const TempDir& dir, const std::string& display, const char* log_name) {
    // Returns 0, no window, when the main loop is not reached within the minute.
    if (!wait_for_text(dir.file(log_name), "entering main loop", 60)) return 0;
    return x_focus_window(display, kProgramWindow).id;
}

std::string ppm_pixels(const std::string& ppm, int* w, int* h) {
    int consumed = 0;
    // %n is not counted in the result, so 2 means only that both sizes were read; consumed stays 0
    // if the 255 after them does not match.
    if (sscanf(ppm.c_str(), "P6\n%d %d\n255\n%n", w, h, &consumed) != 2 || consumed == 0) return "";
    return ppm.substr((size_t)consumed);
}
