/*
 * Feeds argument lists to the host's command-line parser and checks its result, the options it
 * fills, the arguments it leaves and the text it prints. The table and flag tests go through one
 * helper, which builds a writable argv, runs the parser and then the unknown-option check on what
 * is left, and captures stderr around both. ROM, script and state paths are compared as full
 * paths, because the parser does not keep them in the relative form given. The other tests call
 * the host functions directly, for an over-long path and for the usage and help texts.
 */
#include "host/command_line.h"
#include "host/exe_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
    bool ok;
    bool accepted;  // no unknown option left
    HostOptions options;
    std::vector<std::string> rest;
    std::string err;
};

// The strings are copied into storage first because the parser takes writable char pointers and
// literals must not be modified. The parser shortens argc and argv in place, so the option check
// and rest both see the list after it has taken out what it understood.
Parsed parse(std::vector<const char*> args) {
    Parsed p{};
    std::vector<char*> argv;
    std::vector<std::string> storage(args.begin(), args.end());
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = (int)args.size();
    testing::internal::CaptureStderr();
    p.ok = host_parse_command_line(&argc, argv.data(), &p.options);
    // A failed parse skips the second check, and so does a request for help: "--help --bogus" is
    // therefore accepted with no word about an unknown option.
    p.accepted = p.ok && (p.options.help || host_reject_unknown_option(argc, argv.data(), "game", nullptr));
    p.err = testing::internal::GetCapturedStderr();
    for (int i = 1; i < argc; i++) p.rest.push_back(argv[i]);
    // Taking arguments out must move the closing null down with them, so that argv[argc] is still
    // null for the shorter argc.
    EXPECT_EQ(argv[argc], nullptr);
    // The option texts die with storage; keep only what the table checks.
    p.options.rom = p.options.rom ? p.options.rom_buf : nullptr;
    return p;
}

std::string full(const char* rel) {
    char buf[1024];
    EXPECT_TRUE(host_full_path(rel, buf, sizeof(buf)));
    return buf;
}

}  // namespace

TEST(CommandLine, TableOfArgumentLists) {
    struct Case {
        std::vector<const char*> args;
        bool ok, accepted;
        const char* rom;        // relative; compared as its full path, or null
        const char* err_has;    // text that stderr must contain, or null
        const char* err_lacks;  // text stderr must not contain, or null
    };
    // A lone "-" is neither an unknown option nor a ROM. --rom wins over a positional name, and
    // the note about it appears only when the two differ: "--rom a.sfc a.sfc" stays silent.
    const Case cases[] = {
        {{"game", "--help", "--bogus"}, true, true, nullptr, nullptr, "unknown option"},
        {{"game", "-x"}, true, false, nullptr, "unknown option: -x\n\nusage: game [options] [<rom>]", nullptr},
        {{"game", "-"}, true, true, nullptr, nullptr, "unknown option"},
        {{"game", "--config"}, false, false, nullptr, "--config requires a path\n\nusage: game", nullptr},
        {{"game", "--rom", "a.sfc", "b.sfc"}, true, true, "a.sfc", "note: --rom a.sfc overrides the positional ROM b.sfc",
         nullptr},
        {{"game", "--rom", "a.sfc", "a.sfc"}, true, true, "a.sfc", nullptr, "note:"},
        {{"game", "first.sfc", "second.sfc"}, true, true, "first.sfc", "note: only one ROM runs; second.sfc is ignored\n",
         nullptr},
        // An empty path names no ROM; an empty --rom leaves the positional one.
        {{"game", "--rom", ""}, true, true, nullptr,
         "note: --rom \"\" names no ROM; one is chosen as when none is named\n", nullptr},
        {{"game", "--rom", "", "b.sfc"}, true, true, "b.sfc", "note: --rom \"\" names no ROM; using b.sfc\n",
         "overrides"},
        {{"game", "", "a.sfc"}, true, true, "a.sfc", "note: an empty ROM argument names no ROM; using a.sfc\n",
         nullptr},
        {{"game", "--help", "", "a.sfc", "b.sfc"}, true, true, nullptr, nullptr, "note:"},
        {{"game", "--launcher", "--no-launcher"}, false, false, nullptr,
         "--launcher and --no-launcher are mutually exclusive\n\nusage:", nullptr},
        {{"game", "--coverage-capture=maybe"}, false, false, nullptr, "--coverage-capture requires on or off\n",
         "usage:"},
        {{"game", "--paused", "--coverage-capture=off", "x.smc"}, true, true, "x.smc", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string label = "case:";
        for (const char* a : c.args) label += std::string(" ") + a;
        SCOPED_TRACE(label);
        Parsed p = parse(c.args);
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.accepted, c.accepted);
        // After a failed parse the ROM is not looked at. A row that parses but is then refused,
        // such as "-x", still has its ROM checked.
        if (c.ok) {
            if (c.rom) {
                // Fatal, because building a std::string from a null pointer on the next line would
                // be undefined.
                ASSERT_NE(p.options.rom, nullptr);
                EXPECT_EQ(std::string(p.options.rom), full(c.rom));
            } else {
                EXPECT_EQ(p.options.rom, nullptr);
            }
        }
        if (c.err_has) {
            EXPECT_NE(p.err.find(c.err_has), std::string::npos) << p.err;
        }
        if (c.err_lacks) {
            EXPECT_EQ(p.err.find(c.err_lacks), std::string::npos) << p.err;
        }
    }
}

TEST(CommandLine, FlagsAndCompaction) {
    // Options and their values are taken out, and so is the ROM: argc falls from 11 to 3, which
    // leaves the program name, the empty text and extra.sfc.
    Parsed p = parse({"game", "--paused", "--expose-coverage-mod", "--coverage-capture=on", "--script", "s.txt",
                      "--resume-state", "r.sav", "", "second", "extra.sfc"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.paused, 1);
    EXPECT_EQ(p.options.expose_coverage_mod, 1);
    EXPECT_EQ(p.options.coverage_capture, 1);
    EXPECT_STREQ(p.options.script, full("s.txt").c_str());
    EXPECT_STREQ(p.options.resume_state, full("r.sav").c_str());
    // The first positional is the ROM; the empty text and later positionals stay.
    EXPECT_EQ(p.rest, (std::vector<std::string>{"", "extra.sfc"}));
    EXPECT_EQ(std::string(p.options.rom), full("second"));
}

TEST(CommandLine, PathTooLongStaysAsGiven) {
    std::string long_path(1100, 'a');
    std::vector<char*> argv;
    std::string prog = "game", flag = "--config";
    argv = {prog.data(), flag.data(), long_path.data(), nullptr};
    int argc = 3;
    HostOptions o;
    ASSERT_TRUE(host_parse_command_line(&argc, argv.data(), &o));
    // This compares pointers, not text: a path too long to expand is left pointing into the
    // caller's argv, so that string has to outlive the options.
    EXPECT_EQ(o.config, long_path.data());
    // -1 stands for an option that was not given, apart from the 0 or 1 of an explicit off or on.
    EXPECT_EQ(o.coverage_capture, -1);
}

TEST(CommandLine, UsageNamesTheProgram) {
    testing::internal::CaptureStderr();
    host_print_usage(nullptr, "see the manual\n");
    std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start, so this is a "begins with" test. A null
    // program name is shown as <game>.
    EXPECT_EQ(err.rfind("usage: <game> [options] [<rom>]\n\n  <rom>", 0), 0u);
    EXPECT_NE(err.find("  --help, -h            this message.\nsee the manual\n"), std::string::npos);
}

TEST(CommandLine, HelpGoesToStandardOutputWithTheControls) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    host_print_help("game");
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "");
    EXPECT_EQ(out.rfind("usage: game [options] [<rom>]\n\n  <rom>", 0), 0u) << out;
    for (const char* text : {"  --help, -h            this message.\n\nControls:", "[KeyMap] section of config.ini",
                             "[GamepadMap]", "keybinds.ini"})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    // This title has no in-game launcher to speak of.
    EXPECT_EQ(out.find("in-game launcher"), std::string::npos) << out;
}
