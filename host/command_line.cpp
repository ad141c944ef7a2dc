/*
 * Turns the process arguments into start-up options and prints the usage text. The parser takes
 * what it recognises out of argv, settles which ROM argument counts, makes the paths absolute and
 * passes the coverage choice on. The unknown-option check works on what is left, so it has to run
 * after the parser or it would refuse valid options too. Usage goes to standard error after a
 * mistake and to standard output when help was asked for.
 */
#include "host/command_line.h"

#include "diagnostics/coverage.h"
#include "host/exe_dir.h"

#include <cstdio>
#include <cstring>

namespace {

// Nothing ties this text to the option tables in host_parse_command_line, so an option added there
// has to be described here by hand.
const char* const kUsageOptions =
    "  <rom>                 ROM to run. Optional: the launcher or a\n"
    "                        cached rom.cfg supplies one otherwise.\n"
    "  --rom <path>          the same thing under a flag, for callers\n"
    "                        that build a command line programmatically.\n"
    "  --no-launcher         boot straight into the game.\n"
    "  --launcher            force the launcher even with a ROM given.\n"
    "  --config <path>       use this config.ini instead of anchoring to\n"
    "                        the executable's directory.\n"
    "  --expose-coverage-mod list the built-in Coverage Capture mod on a\n"
    "                        launcher's mods page; this title's launcher\n"
    "                        has none (mods/preloaded/state.toml always\n"
    "                        lists it).\n"
    "  --coverage-capture=on|off override capture for this run.\n"
    "  --paused              start paused.\n"
    "  --script <path>       run an input script.\n"
    "  --framedump <dir>     write two files a frame (work RAM and its\n"
    "                        CRC-32) to this directory until the run ends.\n"
    "  --resume-state <path> load this save state before the first frame;\n"
    "                        the file is kept, but for the game's own\n"
    "                        resume.sav in saves/, removed once loaded.\n"
    "  --help, -h            this message.\n";

void say_empty_rom(const char* what, const char* rom) {
    if (rom) std::fprintf(stderr, "note: %s names no ROM; using %s\n", what, rom);
    else std::fprintf(stderr, "note: %s names no ROM; one is chosen as when none is named\n", what);
}

// The ROM the arguments name, or null. What they leave out is said: an
// empty path names no ROM (so an empty --rom leaves the positional one in
// force), and only the first positional ROM runs.
const char* named_rom(const char* flag, const char* positional, char* const* rest, int rest_count) {
    // A null flag means --rom was absent, which needs no note; only an empty one does. Past the
    // next line flag is null or non-empty, so the positional ROM can take over.
    const bool empty_flag = flag && !flag[0];
    if (empty_flag) flag = nullptr;
    const char* rom = flag ? flag : positional;
    bool empty_positional = false;
    // The parser leaves empty arguments in argv, so they are found here. The scan starts at 1
    // because rest[0] is the program name.
    for (int i = 1; i < rest_count; i++) empty_positional = empty_positional || (rest[i] && !rest[i][0]);
    if (empty_flag) say_empty_rom("--rom \"\"", rom);
    if (empty_positional) say_empty_rom("an empty ROM argument", rom);
    // Naming the same ROM both ways is no conflict. The texts are compared as written, so two
    // spellings of one path still give the note.
    if (flag && positional && std::strcmp(flag, positional) != 0)
        std::fprintf(stderr, "note: --rom %s overrides the positional ROM %s\n", flag, positional);
    // With "game a.sfc b.sfc" the parser has taken a.sfc out, and b.sfc is reported here. Words
    // with a leading dash are left to host_reject_unknown_option.
    for (int i = 1; i < rest_count; i++)
        if (rest[i] && rest[i][0] && rest[i][0] != '-')
            std::fprintf(stderr, "note: only one ROM runs; %s is ignored\n", rest[i]);
    return rom;
}

// Makes a path absolute into its buffer, or keeps the text as given.
const char* absolute_into(const char* path, char* buf) {
    if (!path) return nullptr;
    // When no absolute form can be had, the result points at the argument itself, so the argv
    // strings must outlive the options.
    return host_full_path(path, buf, kHostOptionPathCapacity) ? buf : path;
}

}  // namespace

static void write_usage(FILE* out, const char* program, const char* extra) {
    std::fprintf(out, "usage: %s [options] [<rom>]\n\n", (program && program[0]) ? program : "<game>");
    std::fputs(kUsageOptions, out);
    // Written as plain text, not as a format, so a percent sign in a directory name prints as it
    // stands.
    if (extra && extra[0]) std::fputs(extra, out);
}

void host_print_usage(const char* program, const char* extra) { write_usage(stderr, program, extra); }

void host_print_help(const char* program) {
    char dir[kHostOptionPathCapacity];
    host_exe_dir(dir, sizeof(dir));
    // Twice the path capacity leaves room for the fixed text around the longest directory that dir
    // can hold.
    char controls[2 * kHostOptionPathCapacity];
    std::snprintf(controls, sizeof(controls),
                  "\nControls: the hotkeys (save and load states, pause, fullscreen, volume\n"
                  "and more) are in the [KeyMap] section of config.ini, the gamepad buttons\n"
                  "in [GamepadMap], and the keyboard keys of the 12 controller buttons in\n"
                  "keybinds.ini. The first run writes both, with their defaults, into\n"
                  "%s\n",
                  dir);
    write_usage(stdout, program, controls);
}

bool host_parse_command_line(int* argc, char** argv, HostOptions* o) {
    if (!argc || !argv || !o) return false;
    std::memset(o, 0, sizeof(*o));
    // Set after the clearing, because the 0 it leaves would read as "off" rather than "not given".
    o->coverage_capture = -1;
    const char* program = (*argc >= 1 && argv[0]) ? argv[0] : "<game>";

    struct PathOption {
        const char* name;
        const char** slot;
    };
    const char* rom_flag = nullptr;
    const char* rom_positional = nullptr;
    // --rom goes to a local rather than into the options, since named_rom still has to weigh it
    // against a positional ROM.
    const PathOption path_options[] = {{"--rom", &rom_flag},
                                       {"--config", &o->config},
                                       {"--script", &o->script},
                                       {"--framedump", &o->framedump},
                                       {"--resume-state", &o->resume_state}};
    struct FlagOption {
        const char* name;
        int32_t* slot;
    };
    const FlagOption flag_options[] = {{"--help", &o->help},
                                       {"-h", &o->help},
                                       {"--no-launcher", &o->no_launcher},
                                       {"--launcher", &o->launcher},
                                       {"--paused", &o->paused},
                                       {"--expose-coverage-mod", &o->expose_coverage_mod}};

    // The next free place in argv, after the program name. It never gets ahead of i, so compacting
    // in place overwrites only arguments already read.
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        const char* arg = argv[i];
        if (!arg) continue;
        bool taken = false;
        for (const FlagOption& f : flag_options) {
            if (std::strcmp(arg, f.name) == 0) {
                *f.slot = 1;
                taken = true;
                break;
            }
        }
        if (taken) continue;
        // 19 is the length of the prefix with its "=". A bare --coverage-capture does not match
        // and stays in argv as an unknown option.
        if (std::strncmp(arg, "--coverage-capture=", 19) == 0) {
            const char* value = arg + 19;
            if (std::strcmp(value, "on") == 0) {
                o->coverage_capture = 1;
            } else if (std::strcmp(value, "off") == 0) {
                o->coverage_capture = 0;
            } else {
                std::fprintf(stderr, "--coverage-capture requires on or off\n");
                return false;
            }
            continue;
        }
        for (const PathOption& p : path_options) {
            if (std::strcmp(arg, p.name) == 0) {
                // The next word is the path whatever it looks like, even with a leading dash. When
                // an option is repeated, the last path stands.
                if (i + 1 >= *argc || !argv[i + 1]) {
                    std::fprintf(stderr, "%s requires a path\n\n", p.name);
                    host_print_usage(program, nullptr);
                    return false;
                }
                *p.slot = argv[++i];
                taken = true;
                break;
            }
        }
        if (taken) continue;
        // Only the first non-empty word without a dash becomes the ROM. Later ones and empty ones
        // stay in argv, where named_rom reports them.
        if (arg[0] && arg[0] != '-' && !rom_positional) {
            rom_positional = arg;
            continue;
        }
        argv[kept++] = argv[i];
    }
    // kept is at least 1, so with an argument count of 0 the null terminator would be written
    // beyond the array's own.
    if (*argc >= 1) {
        argv[kept] = nullptr;
        *argc = kept;
    }

    // Help wins over the checks below: the paths stay as typed, and the coverage settings are not
    // touched.
    if (o->help) return true;
    if (o->launcher && o->no_launcher) {
        std::fprintf(stderr, "--launcher and --no-launcher are mutually exclusive\n\n");
        host_print_usage(program, nullptr);
        return false;
    }
    // Needs the compacted argv and the new count, so that only left-over words are reported as
    // ignored.
    o->rom_as_given = named_rom(rom_flag, rom_positional, argv, *argc);
    // From here the path fields may point into buffers of the same struct, so a plain copy of it
    // would still refer to the original's buffers.
    o->rom = absolute_into(o->rom_as_given, o->rom_buf);
    o->config = absolute_into(o->config, o->config_buf);
    o->script = absolute_into(o->script, o->script_buf);
    o->framedump = absolute_into(o->framedump, o->framedump_buf);
    o->resume_state = absolute_into(o->resume_state, o->resume_state_buf);
    coverage_configure(o->expose_coverage_mod, -1, o->coverage_capture);
    return true;
}

bool host_reject_unknown_option(int argc, char** argv, const char* program, const char* extra) {
    if (!argv) return true;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // A lone "-" does not count as an option and passes.
        if (arg && arg[0] == '-' && arg[1]) {
            std::fprintf(stderr, "unknown option: %s\n\n", arg);
            host_print_usage(program ? program : (argc >= 1 ? argv[0] : nullptr), extra);
            return false;
        }
    }
    return true;
}
