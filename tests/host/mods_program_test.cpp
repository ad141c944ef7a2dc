// The mods runtime end to end: a package archive made with python's
// zipfile, a plan made through the provider table by a plain-C driver, and
// the real program that commits that plan before it builds the machine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "tests/host/demo_mod_package.h"
#include "tests/host/program_runner.h"
#include "tests/support/disk_faults.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_display.h"

namespace {

// Upper bound in seconds for one child process or one wait, so a program that hangs fails its test
// instead of holding up the whole run. run_from allows twice this.
constexpr int kModsLimitSeconds = 60;

// Returns the reason to skip, or an empty string when Python can be used. tomllib is part of the
// standard library only in newer Python 3 releases, so an older python3 counts as missing too.
std::string python_missing() {
    std::string out;
    if (os_run_capture({TESSERA_PYTHON, "-c", "import tomllib, zipfile, json"}, &out) != 0)
        return "python3 with tomllib and zipfile is not available";
    return "";
}

// Manifest text that follows the head demo_manifest makes. One choice value holds quotation marks
// so that quoting is tested on the way through the driver and state.toml. The [[resource]] table
// must stay last: a row further down appends "required = false" to it, and without that line the
// resource is required.
const char kSoundtrack[] =
    "[[feature]]\nid = \"soundtrack\"\nname = \"Soundtrack\"\n"
    "[[option]]\nfeature = \"soundtrack\"\nid = \"mix\"\nlabel = \"Mix\"\ntype = \"choice\"\ndefault = \"original\"\n"
    "[[option.choice]]\nvalue = \"original\"\nlabel = \"Original\"\n"
    "[[option.choice]]\nvalue = \"remaster \\\"2026\\\"\"\nlabel = \"Remaster\"\n"
    "[[resource]]\nfeature = \"soundtrack\"\nid = \"pack\"\nlabel = \"MSU-1 pack\"\nformat = \"folder\"\n"
    "identity = \"snes.msu1.pack\"\n";

// Runs the plain-C driver over the program's mods folder; its output.
std::string drive(const TempDir& dir, const DemoIdentity& id, std::vector<std::string> commands) {
    // The commands follow the folder, game id and hash as one flat list of words. Each call is a
    // process of its own, so what one call leaves for the next is what it put on disk. A refused
    // commit or install still exits with 0 and is told by its output line, so callers compare the
    // text.
    std::vector<std::string> argv = {TESSERA_MODS_DRIVER, dir.file("mods/preloaded"), id.game_id, id.sha256};
    argv.insert(argv.end(), commands.begin(), commands.end());
    std::string out;
    int code = os_run_capture(argv, &out);
    EXPECT_EQ(code, 0) << out;
    return out;
}

// The program run for a few frames in dir; its exit code and output.
int run_demo(const TempDir& dir, std::string* out) {
    return run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=20", "TESSERA_MSU1"}), out,
                       kModsLimitSeconds);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ModsProgram, APlanMadeThroughTheProviderReachesTheProgramAndItsMsu1Unit) {
    std::string missing = python_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    write_all(dir.file("config.ini"), "");
    DemoIdentity id = demo_identity();
    ASSERT_TRUE(os_make_directories(dir.file("src").c_str()));
    write_all(dir.file("src/manifest.toml"), demo_manifest(id, "lumen.music", kSoundtrack));
    std::string out;
    // The second argument of z.write stores the manifest at the archive's root; without it the
    // entry would carry the temporary folder's path.
    ASSERT_EQ(os_run_capture({TESSERA_PYTHON, "-c",
                              "import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                              "    z.write(sys.argv[1], 'manifest.toml')\n",
                              dir.file("src/manifest.toml"), dir.file("lumen-music.snesmod")},
                             &out),
              0)
        << out;
    std::string pack = dir.file("pack");
    ASSERT_TRUE(os_make_directories(pack.c_str()));
    write_all(pack + "/lumen.msu", "pack data");
    // The length 8 keeps the four zero bytes, which a plain C string would lose. The files share
    // the stem "lumen", from which the program must find the pack's base and count two tracks.
    for (const char* track : {"lumen-1.pcm", "lumen-2.pcm"}) write_all(pack + "/" + track, std::string("MSU1\0\0\0\0", 8));

    // Each command answers with its name and 1 for success, after a first line for the layout. The
    // commit is given the demo ROM's path; later commits pass "-" in that place.
    EXPECT_EQ(drive(dir, id,
                    {"install", dir.file("lumen-music.snesmod"), "enable", "lumen.music", "soundtrack", "1", "option",
                     "lumen.music", "soundtrack", "mix", "remaster \"2026\"", "path", "lumen.music", "soundtrack",
                     "pack", pack, "commit", TESSERA_DEMO_ROM}),
              "layout 1\ninstall 1\nenable 1\noption 1\npath 1\ncommit 1\n");

    std::string state_file = dir.file("mods/preloaded/state.toml");
    // Python's TOML parser reads the state file instead of the program's own, so a quoting mistake
    // that the program's writer and reader shared would still show. True is how Python prints the
    // boolean.
    ASSERT_EQ(os_run_capture({TESSERA_PYTHON, "-c",
                              "import sys, tomllib\n"
                              "d = tomllib.load(open(sys.argv[1], 'rb'))\n"
                              "f = [x for x in d['feature'] if x['package_id'] == 'lumen.music'][0]\n"
                              "p = [x for x in d['package'] if x['id'] == 'lumen.music'][0]\n"
                              "print(p['version'], f['id'], f['enabled'], f['values']['mix'], d['resource'][0]['path'])\n",
                              state_file},
                             &out),
              0)
        << out;
    EXPECT_EQ(out, "1.0.0 soundtrack True remaster \"2026\" " + pack + "\n");

    // Kept to show that neither the accepted start nor the rejected one below rewrites the
    // player's choices.
    std::string committed = read_all(state_file);
    ASSERT_EQ(run_demo(dir, &out), 0) << out;
    EXPECT_TRUE(has(out, "mods: plan accepted: lumen.music/soundtrack")) << out;
    EXPECT_TRUE(has(out, "mods: MSU-1 pack " + pack)) << out;
    EXPECT_TRUE(has(out, "[MSU-1] pack base auto-detected: " + pack + "/lumen (2 tracks)")) << out;
    EXPECT_EQ(read_all(state_file), committed);

    // The package was made for the demo's dump: another ROM may not run it.
    std::string patched = read_all(TESSERA_DEMO_ROM);
    // XOR with a nonzero value always changes the byte. The ROM keeps its size and all other
    // bytes, so only its hash tells it from the demo.
    patched.back() ^= 0x55;
    write_all(dir.file("patched.sfc"), patched);
    EXPECT_EQ(run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", dir.file("patched.sfc")},
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=20"}), &out, kModsLimitSeconds),
              1)
        << out;
    // It names the feature that needs the dump, its package and the line
    // that turns it off.
    EXPECT_TRUE(has(out, "mods: plan rejected: The selected ROM does not match this mod catalog target.\n"
                         "  package lumen.music, feature soundtrack: made for the dump whose SHA-256 is " +
                             id.sha256 + ", which the selected ROM is not\n"
                             "Turn the feature off (enabled = false) in mods/preloaded/state.toml:14, then start "
                             "again.\n"))
        << out;
    std::vector<std::string> lines = {""};
    for (char c : committed) c == '\n' ? lines.push_back("") : lines.back().push_back(c);
    ASSERT_GT(lines.size(), 14u);
    EXPECT_EQ(lines[12] + "|" + lines[13], "id = \"soundtrack\"|enabled = true");
    EXPECT_EQ(read_all(state_file), committed);

    // With the feature turned off the same folder must start again, and the pack that was chosen
    // earlier must not start the MSU-1 unit.
    EXPECT_EQ(drive(dir, id, {"enable", "lumen.music", "soundtrack", "0", "commit", "-"}),
              "layout 1\nenable 1\ncommit 1\n");
    ASSERT_EQ(run_demo(dir, &out), 0) << out;
    EXPECT_TRUE(has(out, "mods: plan accepted: no feature enabled")) << out;
    EXPECT_FALSE(has(out, "[MSU-1]")) << out;
}

TEST(ModsProgram, ARefusedPlanStopsTheStartAndKeepsTheStateFile) {
    TempDir dir;
    write_all(dir.file("config.ini"), "");
    DemoIdentity id = demo_identity();
    // Commits once with no package present, to have a state file the program accepted. The refused
    // plans below must leave these bytes alone.
    EXPECT_EQ(drive(dir, id, {"commit", "-"}), "layout 1\ncommit 1\n");
    std::string state_file = dir.file("mods/preloaded/state.toml");
    std::string accepted = read_all(state_file);
    ASSERT_FALSE(accepted.empty());

    // default_enabled switches the feature on without any entry in state.toml, so putting the
    // package in its folder is enough to make the plan fail. Packages a.claim and b.claim name the
    // same plugin, and each must get its own finding.
    const std::string claim =
        "[[feature]]\nid = \"x\"\nname = \"X\"\ndefault_enabled = true\n[[plugin]]\nfeature = \"x\"\nid = \"shared.plugin\"\n";
    struct Package {
        const char* id;
        std::string text;
    };
    // c.other is made for another game id, so its finding is about the target and not about a
    // plugin. One plan thus holds two kinds of refusal, and the messages must list all three
    // packages.
    const Package packages[] = {
        {"a.claim", demo_manifest(id, "a.claim", claim)},
        {"b.claim", demo_manifest(id, "b.claim", claim)},
        {"c.other", demo_manifest(id, "c.other", "[[feature]]\nid = \"x\"\nname = \"X\"\ndefault_enabled = true\n",
                             "another-game")},
    };
    for (const Package& p : packages) {
        std::string folder = dir.file("mods/preloaded/packages/") + p.id + "/1.0.0";
        ASSERT_TRUE(os_make_directories(folder.c_str()));
        write_all(folder + "/manifest.toml", p.text);
    }
    // The driver's commit and the start refuse the same plan in different words: the driver prints
    // a general sentence and then the findings, while the program must put each reason into its
    // rejection.
    EXPECT_EQ(drive(dir, id, {"commit", "-", "findings"}),
              "layout 1\ncommit 0: Resolve the highlighted mod conflicts before Play.\n"
              "finding a.claim/x plugin:shared.plugin The executable does not provide this trusted plugin.\n"
              "finding b.claim/x plugin:shared.plugin The executable does not provide this trusted plugin.\n"
              "finding c.other/x target:" + id.game_id + " This feature does not support the selected stock ROM.\n");
    std::string out;
    EXPECT_EQ(run_demo(dir, &out), 1) << out;
    // No launcher is open to highlight anything: the start says what is wrong.
    EXPECT_TRUE(has(out, "mods: plan rejected: the enabled mods cannot start:\n"
                         "  package a.claim, feature x: The executable does not provide this trusted plugin.\n"
                         "  package b.claim, feature x: The executable does not provide this trusted plugin.\n"
                         "  package c.other, feature x: This feature does not support the selected stock ROM.\n"
                         "Turn the feature off (enabled = false) in mods/preloaded/state.toml, then start again.\n"))
        << out;
    EXPECT_EQ(read_all(state_file), accepted);

    // Switched on in the file, each feature is named by its line; one the
    // file does not list, by the file.
    std::string edited = accepted + "\n[[feature]]\npackage_id = \"b.claim\"\nid = \"x\"\nenabled = true\n" +
                         "\n[[feature]]\npackage_id = \"a.claim\"\nid = \"x\"\nenabled = false\nenabled = true\n";
    write_all(state_file, edited);
    EXPECT_EQ(run_demo(dir, &out), 1) << out;
    EXPECT_TRUE(has(out, "Turn the feature off (enabled = false) in mods/preloaded/state.toml:21, "
                         "mods/preloaded/state.toml:15 and mods/preloaded/state.toml, then start again.\n"))
        << out;
    EXPECT_EQ(read_all(state_file), edited);
}

// A launcher's commit of state.toml stopped just before its new file takes
// the name (Ctrl+Z), or waiting on a slow sync, while the player switches a
// feature on in the file by hand and another launcher commits a choice of
// its own: let go on, it sets its own choice in the file as they left it,
// and every choice is there.
TEST(ModsProgram, ACommitKeepsTheChoicesMadeWhileItWaited) {
    // Each row holds the first commit open in its own way. The stopped flag tells the loop how to
    // see that the moment has come and whether the child must be woken afterwards.
    const struct {
        const char* what;
        std::vector<std::string> faults;
        bool stopped;
    } cases[] = {
        {"stopped just before its rename", {"DISK_FAULT_STOP_BEFORE_RENAME_TO=/state.toml"}, true},
        {"waiting on a slow sync", {"DISK_FAULT_SLOW_SYNC_MS=3000", "DISK_FAULT_SLOW_SYNC_OF=/state.toml."}, false},
    };
    const DemoIdentity id = demo_identity();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir.file("mods/preloaded/packages/lumen.pair/1.0.0");
        ASSERT_TRUE(os_make_directories(folder.c_str()));
        write_all(folder + "/manifest.toml",
                  demo_manifest(id, "lumen.pair",
                                "[[feature]]\nid = \"music\"\nname = \"Music\"\n[[option]]\nfeature = \"music\"\n"
                                "id = \"volume\"\nlabel = \"Volume\"\ntype = \"integer\"\ndefault = 5\nmin = 0\n"
                                "max = 100\n[[feature]]\nid = \"voices\"\nname = \"Voices\"\n"));
        // Lists both features in state.toml, switched off. The hand edit below replaces the music
        // entry's text, and std::string::replace would throw if find had not found it, so the text
        // is asserted first.
        EXPECT_EQ(drive(dir, id, {"commit", "-"}), "layout 1\ncommit 1\n");
        const std::string state_file = dir.file("mods/preloaded/state.toml");
        const std::string music_off = "id = \"music\"\nenabled = false\n";
        ASSERT_TRUE(has(read_all(state_file), music_off)) << read_all(state_file);

        // Started as a background child and not through drive, which returns only after the driver
        // has ended: the edits must fall inside this commit.
        ChildSpec spec;
        spec.args = {TESSERA_MODS_DRIVER, dir.file("mods/preloaded"), id.game_id, id.sha256,
                     "option", "lumen.pair", "music", "volume", "7", "commit", "-"};
        spec.env = with_disk_faults(c.faults);
        spec.out = dir.file("driver.txt");
        spec.err = dir.file("driver_errors.txt");
        ChildProcess commit;
        std::string why;
        ASSERT_TRUE(commit.start(spec, &why)) << why;
        // A stopped child can be waited for directly. The slow one keeps running, so the sign is
        // its temporary file beside state.toml; the edits then have to fit into the 3000 ms its
        // sync takes.
        if (c.stopped) {
            ASSERT_TRUE(commit.wait_stopped(kModsLimitSeconds)) << read_all(spec.err);
        } else {
            ASSERT_TRUE(wait_until([&] { return !temporaries_of(state_file).empty(); }, kModsLimitSeconds))
                << read_all(spec.err);
        }
        std::string edited = read_all(state_file);
        edited.replace(edited.find(music_off), music_off.size(), "id = \"music\"\nenabled = true\n");
        // The edit goes to a file of its own and is renamed over state.toml, so no reader sees
        // half of it. The name then leads to a different file from the one the waiting commit
        // started with.
        write_all(state_file + ".edit", edited);
        ASSERT_EQ(rename((state_file + ".edit").c_str(), state_file.c_str()), 0);
        // This commit has to finish while the first is still held. In the stopped row SIGCONT
        // comes only after it, so a lock kept by the first commit at that point would leave this
        // call waiting.
        EXPECT_EQ(drive(dir, id, {"enable", "lumen.pair", "voices", "1", "commit", "-"}),
                  "layout 1\nenable 1\ncommit 1\n");
        if (c.stopped) {
            ASSERT_TRUE(commit.signal(SIGCONT));
        }
        EXPECT_EQ(commit.wait(kModsLimitSeconds), 0) << read_all(spec.err);
        EXPECT_EQ(read_all(spec.out), "layout 1\noption 1\ncommit 1\n");
        const std::string now = read_all(state_file);
        // All three changes must be present: music switched on by hand, the volume from the held
        // commit and voices from the commit in between. The integer option is stored as a quoted
        // string.
        EXPECT_TRUE(has(now, "id = \"music\"\nenabled = true\n\n[feature.values]\nvolume = \"7\"\n")) << now;
        EXPECT_TRUE(has(now, "id = \"voices\"\nenabled = true\n")) << now;
        EXPECT_TRUE(temporaries_of(state_file).empty());
    }
}

// An archive past the installer's entry limit is refused with that limit.
TEST(ModsProgram, AnArchiveWithTooManyEntriesSaysTheLimit) {
    std::string missing = python_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    DemoIdentity id = demo_identity();
    write_all(dir.file("manifest.toml"), demo_manifest(id, "lumen.many", ""));
    std::string out;
    // The manifest and 4999 empty files make the 5000 entries of the message. The archive stays
    // small, so the count alone, and not its size, is over the limit.
    ASSERT_EQ(os_run_capture({TESSERA_PYTHON, "-c",
                              "import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[2], 'w') as z:\n"
                              "    z.write(sys.argv[1], 'manifest.toml')\n"
                              "    for i in range(4999): z.writestr('f%d' % i, '')\n",
                              dir.file("manifest.toml"), dir.file("many.snesmod")},
                             &out),
              0)
        << out;
    EXPECT_EQ(drive(dir, id, {"install", dir.file("many.snesmod")}),
              "layout 1\ninstall 0: ZIP archive has 5000 entries; at most 4096 are taken\n");
}

// Takes every free byte of the file system that holds folder.
void fill_up(const std::string& folder) {
    int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::string block(1 << 16, 'f');
    // Large blocks take most of the space quickly. Each smaller size then goes on where the last
    // one failed, down to single bytes, so no rest is left in which a small file could still be
    // written.
    for (size_t piece : {block.size(), (size_t)4096, (size_t)1}) {
        while (write(fd, block.data(), piece) > 0) {
        }
    }
    close(fd);
    // Checks that the disk really is full: with free blocks left, the rows about failed saves
    // would test nothing. f_bavail counts the blocks an unprivileged process may use.
    struct statvfs fs;
    ASSERT_EQ(statvfs(folder.c_str(), &fs), 0);
    ASSERT_EQ(fs.f_bavail, 0u);
}

// The program started in cwd; its exit code, and its output in *out (kept
// in log, which must lie on a writable disk).
int run_from(const std::string& program, const std::string& cwd, const std::vector<std::string>& args,
             const std::string& log, std::string* out) {
    ChildSpec spec;
    spec.args = {program};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=20", "TESSERA_MSU1"});
    spec.dir = cwd;
    spec.out = log;
    // Both streams go into one log, so a row can look for a message without knowing which stream
    // carried it.
    spec.err_to_out = true;
    ChildProcess run;
    std::string why;
    if (!run.start(spec, &why)) {
        *out = why;
        // No row expects -1, so a program that could not be started fails the caller's comparison,
        // with the reason in *out.
        return -1;
    }
    int code = run.wait(2 * kModsLimitSeconds);
    *out = read_all(log);
    return code;
}

// Lists names and file contents recursively, so comparing two results finds files added, removed
// or changed, but not new modes or times. A folder that cannot be listed gives "(none)", which
// differs from the empty text of an empty folder.
std::string tree_of(const std::string& folder) {
    std::string listing;
    std::vector<std::string> names;
    if (!os_list_directory(folder.c_str(), &names)) return "(none)";
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        listing += os_is_directory(path.c_str()) ? "D " + name + "\n" + tree_of(path) : "F " + name + " " + read_all(path) + "\n";
    }
    return listing;
}

// On unless state.toml says otherwise. The row with hand edits relies on this: its mistyped flag
// must leave the feature at this default, not switch it off.
const char kExtra[] = "[[feature]]\nid = \"extra\"\nname = \"Extra\"\ndefault_enabled = true\n";
// A player's edit: a note, and the enabled flag mistyped.
const char kHandEdited[] = "format_version = 1\n# my notes\n\n[[feature]]\npackage_id = \"lumen.extra\"\nid = \"extra\"\n"
                           "enabeld = false\n";

// Two features off unless the file turns them on; the file turns the first
// on and mistypes the second's flag.
const char kTwoOff[] = "[[feature]]\nid = \"one\"\nname = \"One\"\n[[feature]]\nid = \"two\"\nname = \"Two\"\n";
const char kOneBadLine[] = "[[feature]]\npackage_id = \"lumen.extra\"\nid = \"one\"\nenabled = true\n\n"
                           "[[feature]]\npackage_id = \"lumen.extra\"\nid = \"two\"\nenabled = False\n";

// What the files state.toml was kept as (their names begin with prefix) hold.
std::vector<std::string> kept_state_files(const TempDir& dir, const std::string& prefix) {
    // Matches by prefix because the rest of the name is chosen by the program. It returns
    // contents, so comparing with a list of one checks both that there is a single copy and that
    // its bytes are right.
    std::vector<std::string> names, kept;
    os_list_directory(dir.file("mods/preloaded").c_str(), &names);
    for (const std::string& n : names)
        if (n.compare(0, prefix.size(), prefix) == 0) kept.push_back(read_all(dir.file("mods/preloaded/") + n));
    return kept;
}

// The version folder is fixed at 1.0.0: a package whose folder does not match its manifest is
// skipped by the program. An assertion that fails here returns to the caller, so callers that go
// on must look for it themselves.
void put_package(const std::string& mods, const std::string& folder_id, const std::string& text) {
    std::string folder = mods + "/packages/" + folder_id + "/1.0.0";
    ASSERT_TRUE(os_make_directories(folder.c_str()));
    write_all(folder + "/manifest.toml", text);
}

// Hard conditions the program meets at start: each row prepares a folder,
// runs the real program once and names its exit code, what it must say
// and what it must not, and which files stay byte for byte as they were.
TEST(ModsProgram, HardConditionsAtStartKeepThePlayersFilesAndTheGame) {
    DemoIdentity id = demo_identity();
    // What a row's setup fills in for the loop below. It holds references to the folder and the
    // mounts, which the loop owns and which must outlive it. A row that sets no program runs the
    // one from the build.
    struct Setup {
        Setup(TempDir& d, Mounts& m) : dir(d), mounts(m) {}
        TempDir& dir;
        Mounts& mounts;
        std::string program = TESSERA_PROGRAM;
        std::string cwd;
        std::vector<std::string> args;
        std::string kept;  // the mods folder whose files must not change; empty: none
        std::string skip;  // why the row cannot run here
    };
    // said and unsaid are searched for anywhere in the joined output, in no order. after may be
    // null; it runs once the output and the kept files have been checked.
    struct Row {
        const char* name;
        std::function<void(Setup&)> setup;
        int code;
        std::vector<std::string> said;
        std::vector<std::string> unsaid;
        std::function<void(Setup&)> after;
    };
    const std::string rejected = "mods: plan rejected";
    // The program of the build, run with --config in the test's folder.
    auto in_test_folder = [](Setup& s) {
        // The mods folder is then found from the working folder, which is why messages in these
        // rows name it as the relative mods/preloaded.
        s.cwd = s.dir.path;
        s.args = rom_args(s.dir);
        write_all(s.dir.file("config.ini"), "");
    };
    const std::string unsaved = "mods: cannot save the mod choices";
    // Where the working folder cannot be written the battery save fails too,
    // and the run's status says so; the game itself ran.
    const std::string battery_unsaved = "exit status 1: battery RAM could not be saved this run";
    // A first run beside a copy of the program writes its config.ini and
    // state.toml there.
    auto first_run = [&](Setup& s, const std::string& folder) {
        // Needs a folder that can still be written and must exit with 0, so rows call it before
        // they mount read-only or fill the disk. Running a copy makes that folder the program's
        // own, without touching the build's.
        s.program = copy_program(folder);
        s.args = {"--no-launcher", TESSERA_DEMO_ROM};
        std::string out;
        ASSERT_EQ(run_from(s.program, folder, s.args, s.dir.file("first.txt"), &out), 0) << out;
        ASSERT_TRUE(os_is_regular_file((folder + "/mods/preloaded/state.toml").c_str())) << out;
    };
    const Row rows[] = {
        {"a read-only program folder, started from elsewhere",
         [&](Setup& s) {
             std::string folder = s.dir.file("program");
             ASSERT_TRUE(os_make_directories(folder.c_str()));
             first_run(s, folder);
             // Added after the first run and on by default. If the next start read this folder, it
             // would accept lumen.extra/extra; "no feature enabled" therefore shows that it uses
             // the mods folder in the working folder instead.
             put_package(folder + "/mods/preloaded", "lumen.extra", demo_manifest(id, "lumen.extra", kExtra));
             // Has to be the last change to the folder. A text returned here is the reason the
             // mount could not be made, and the loop then skips the row.
             s.skip = s.mounts.read_only(folder);
             s.cwd = s.dir.file("elsewhere");
             ASSERT_TRUE(os_make_directories(s.cwd.c_str()));
             s.kept = folder + "/mods";
         },
         0, {"is not writable", "mods: plan accepted: no feature enabled"}, {rejected, unsaved},
         [&](Setup& s) {
             // The mods folder followed config and saves; the saves left
             // beside the program are named as not used.
             EXPECT_TRUE(os_is_regular_file((s.cwd + "/mods/preloaded/state.toml").c_str()));
             EXPECT_TRUE(os_is_regular_file((s.cwd + "/config.ini").c_str()));
             std::string out = read_all(s.dir.file("output.txt"));
             EXPECT_TRUE(has(out, "[saves] " + s.dir.file("program") + "/saves is not used this run (the program's "
                                  "folder takes no writes); this run saves in " + s.cwd + "/saves\n"))
                 << out;
         }},
        {"a read-only program folder without keybinds.ini",
         [&](Setup& s) {
             std::string folder = s.dir.file("program");
             ASSERT_TRUE(os_make_directories(folder.c_str()));
             first_run(s, folder);
             // Removed while the folder can still be written. The first run made the file, so
             // without this step there would be nothing missing for the program to report.
             ASSERT_EQ(unlink((folder + "/keybinds.ini").c_str()), 0);
             s.skip = s.mounts.read_only(folder);
             s.cwd = s.dir.file("elsewhere");
             ASSERT_TRUE(os_make_directories(s.cwd.c_str()));
         },
         // Only the defaults would have been written: said, and no failure.
         0, {"/program/keybinds.ini is not made: the program's folder takes no writes; the default keys are in force\n"},
         {"keybinds.ini could not be saved", "[Keybinds] could not write"}, nullptr},
        {"a read-only program folder, started inside it",
         [&](Setup& s) {
             std::string folder = s.dir.file("program");
             ASSERT_TRUE(os_make_directories(folder.c_str()));
             first_run(s, folder);
             s.skip = s.mounts.read_only(folder);
             // The working folder is the read-only one too, so there is no second place to write.
             // The choices need no saving, hence no complaint about them; the exit code 1 comes
             // from the battery save alone.
             s.cwd = folder;
             s.kept = folder + "/mods";
         },
         1, {"mods: plan accepted: no feature enabled", battery_unsaved}, {rejected, unsaved}, nullptr},
        {"a full disk, mod choices unchanged",
         [&](Setup& s) {
             std::string folder = s.dir.file("full");
             ASSERT_TRUE(os_make_directories(folder.c_str()));
             // The disk holds the program's copy and 16 MiB more: enough for the first run's files
             // and little enough to fill quickly.
             s.skip = s.mounts.tmpfs(folder, read_all(TESSERA_PROGRAM).size() + (16u << 20));
             // Must return here when the mount failed. The folder would then lie on the machine's
             // ordinary disk, and fill_up would take all the space there.
             if (!s.skip.empty()) return;
             first_run(s, folder);
             fill_up(folder);
             s.cwd = folder;
             s.kept = folder + "/mods";
         },
         1, {"mods: plan accepted: no feature enabled", battery_unsaved}, {rejected, unsaved}, nullptr},
        {"a full disk, mod choices to be written",
         [&](Setup& s) {
             std::string folder = s.dir.file("full");
             ASSERT_TRUE(os_make_directories(folder.c_str()));
             s.skip = s.mounts.tmpfs(folder, read_all(TESSERA_PROGRAM).size() + (16u << 20));
             if (!s.skip.empty()) return;
             first_run(s, folder);
             std::string state = folder + "/mods/preloaded/state.toml";
             // A comment is something the program does not keep when it writes state.toml, so this
             // start has a change to save. With the disk full the save fails, and the file with
             // its note must remain as it was.
             write_all(state, read_all(state) + "# the player's note\n");
             fill_up(folder);
             s.cwd = folder;
             s.kept = folder + "/mods";
         },
         1,
         {"mods: cannot save the mod choices: ", "No space left on device; they apply from memory for this run\n",
          "mods: plan accepted: no feature enabled", battery_unsaved},
         {rejected}, nullptr},
        {"a damaged state.toml",
         [&](Setup& s) {
             in_test_folder(s);
             ASSERT_TRUE(os_make_directories(s.dir.file("mods/preloaded").c_str()));
             write_all(s.dir.file("mods/preloaded/state.toml"), std::string("format_version = 1\n\0\0\0\0\0", 24));
         },
         0, {"mods/preloaded/state.toml line 2 is damaged; kept it as ", "and started from the default mod choices"},
         {rejected},
         [&](Setup& s) {
             EXPECT_EQ(kept_state_files(s.dir, "state.toml.bad-"),
                       std::vector<std::string>{std::string("format_version = 1\n\0\0\0\0\0", 24)});
         }},
        {"hand edits in state.toml",
         [&](Setup& s) {
             in_test_folder(s);
             std::string mods = s.dir.file("mods/preloaded");
             put_package(mods, "lumen.extra", demo_manifest(id, "lumen.extra", kExtra));
             write_all(mods + "/state.toml", kHandEdited);
         },
         0,
         {"mods: mods/preloaded/state.toml:7: unknown key 'enabeld'\n",
          "mods: mods/preloaded/state.toml has lines the program does not keep (comments, unknown keys, skipped "
          "lines; the first at line 2): kept it as it was in mods/preloaded/state.toml.edited-"},
         {rejected, unsaved},
         [&](Setup& s) {
             EXPECT_EQ(kept_state_files(s.dir, "state.toml.edited-"), std::vector<std::string>{kHandEdited});
             // The rewritten file says true because "enabeld" set nothing and the feature is on by
             // default.
             EXPECT_TRUE(has(read_all(s.dir.file("mods/preloaded/state.toml")), "id = \"extra\"\nenabled = true\n"));
         }},
        {"a line in state.toml that does not parse",
         [&](Setup& s) {
             in_test_folder(s);
             std::string mods = s.dir.file("mods/preloaded");
             put_package(mods, "lumen.extra", demo_manifest(id, "lumen.extra", kTwoOff));
             write_all(mods + "/state.toml", kOneBadLine);
         },
         0,
         {"mods: mods/preloaded/state.toml:9: 'enabled = False' is not a choice; the line is skipped\n",
          "mods: plan accepted: lumen.extra/one\n", "the first at line 9"},
         {rejected, unsaved, "damaged"},
         [&](Setup& s) {
             // One bad line is not damage: no .bad- copy is made and the file is not started
             // afresh. Feature one stays on as the file had it, and two is written with its
             // default, off.
             EXPECT_TRUE(kept_state_files(s.dir, "state.toml.bad-").empty());
             EXPECT_EQ(kept_state_files(s.dir, "state.toml.edited-"), std::vector<std::string>{kOneBadLine});
             std::string now = read_all(s.dir.file("mods/preloaded/state.toml"));
             EXPECT_TRUE(has(now, "id = \"one\"\nenabled = true\n")) << now;
             EXPECT_TRUE(has(now, "id = \"two\"\nenabled = false\n")) << now;
         }},
        {"a resource linked out of its package",
         [&](Setup& s) {
             in_test_folder(s);
             std::string mods = s.dir.file("mods/preloaded");
             put_package(mods, "lumen.music", demo_manifest(id, "lumen.music", kSoundtrack));
             ASSERT_TRUE(os_make_directories(s.dir.file("outside").c_str()));
             // The relative path msu looks as if it were inside the package and the folder it
             // leads to exists, so only following the link can show that it ends outside.
             ASSERT_EQ(symlink(s.dir.file("outside").c_str(), (mods + "/packages/lumen.music/1.0.0/msu").c_str()), 0);
             write_all(mods + "/state.toml",
                       "[[feature]]\npackage_id = \"lumen.music\"\nid = \"soundtrack\"\nenabled = true\n"
                       "[[resource]]\npackage_id = \"lumen.music\"\nfeature_id = \"soundtrack\"\nid = \"pack\"\n"
                       "path = \"msu\"\n");
             s.kept = s.dir.file("mods");
         },
         1,
         {"mods: plan rejected: the enabled mods cannot start:\n  package lumen.music, feature soundtrack: resource "
          "pack (path \"msu\"): The path leads out of the package folder\nPut the missing file or folder in place "
          "(inside its package folder), or choose another path or turn the feature off (enabled = false) in "
          "mods/preloaded/state.toml:4, then start again.\n"},
         {"[MSU-1]", "Resolve the highlighted"},
         nullptr},
        {"a required resource that is not there",
         [&](Setup& s) {
             in_test_folder(s);
             std::string mods = s.dir.file("mods/preloaded");
             put_package(mods, "lumen.music", demo_manifest(id, "lumen.music", kSoundtrack));
             write_all(mods + "/state.toml",
                       "[[feature]]\npackage_id = \"lumen.music\"\nid = \"soundtrack\"\nenabled = true\n"
                       "[[resource]]\npackage_id = \"lumen.music\"\nfeature_id = \"soundtrack\"\nid = \"pack\"\n"
                       "path = \"msu\"\n");
             s.kept = s.dir.file("mods");
         },
         1,
         {"  package lumen.music, feature soundtrack: resource pack (path \"msu\"): Folder not found\n",
          "in mods/preloaded/state.toml:4, then start again.\n"},
         {"[MSU-1]", "Resolve the highlighted"},
         nullptr},
        {"a package that carries the engine's id",
         [&](Setup& s) {
             in_test_folder(s);
             std::string mods = s.dir.file("mods/preloaded");
             put_package(mods, "tessera.diagnostics.coverage", demo_manifest(id, "tessera.diagnostics.coverage", kExtra));
             // An ordinary package beside the one with the engine's id. It must still be accepted,
             // which shows that only the offending package is left out and the start goes on.
             put_package(mods, "lumen.extra", demo_manifest(id, "lumen.extra", kExtra));
         },
         0,
         {"mods: package tessera.diagnostics.coverage 1.0.0 is skipped: Coverage Capture is an engine-owned mod; it "
          "cannot be replaced by a package.\n",
          "mods: plan accepted: lumen.extra/extra"},
         {rejected, "mods: unavailable"},
         [&](Setup& s) {
             // It can still be removed, and the installer takes no such package.
             EXPECT_EQ(drive(s.dir, id, {"remove", "tessera.diagnostics.coverage", "1.0.0"}), "layout 1\nremove 1\n");
             EXPECT_FALSE(os_file_exists(s.dir.file("mods/preloaded/packages/tessera.diagnostics.coverage/1.0.0").c_str()));
         }},
        {"an optional MSU-1 pack whose folder went away",
         [&](Setup& s) {
             in_test_folder(s);
             std::string mods = s.dir.file("mods/preloaded");
             std::string optional = kSoundtrack;
             // Lands in the [[resource]] table that ends kSoundtrack. This one line turns a pack
             // that is not there from a reason to reject the plan into a notice.
             optional += "required = false\n";
             put_package(mods, "lumen.music", demo_manifest(id, "lumen.music", optional));
             std::string pack = s.dir.file("pack");
             ASSERT_TRUE(os_make_directories(pack.c_str()));
             EXPECT_EQ(drive(s.dir, id, {"enable", "lumen.music", "soundtrack", "1", "path", "lumen.music",
                                         "soundtrack", "pack", pack, "commit", TESSERA_DEMO_ROM}),
                       "layout 1\nenable 1\npath 1\ncommit 1\n");
             // Removed only after the commit, which was accepted while the folder existed. The
             // saved path thus points to nothing when the program starts, and the start must not
             // drop it from the file.
             ASSERT_TRUE(os_remove_tree(pack.c_str()));
             s.kept = s.dir.file("mods");
         },
         0,
         {"mods: optional resource pack of lumen.music/soundtrack is not used: Folder not found\n",
          "mods: plan accepted: lumen.music/soundtrack"},
         {rejected, "[MSU-1]"}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // Declared after dir and therefore destroyed before it, so the folder still exists when
        // the mounts object goes.
        Mounts mounts;
        Setup s(dir, mounts);
        row.setup(s);
        // An ASSERT inside a setup returns only from that function or lambda, so the loop has to
        // ask. Without this check the program would run on a half-made folder.
        if (HasFatalFailure()) return;
        if (!s.skip.empty()) {
            printf("skipped \"%s\": %s\n", row.name, s.skip.c_str());
            // Goes on with the next row. GTEST_SKIP would end the test here and leave out rows
            // that need no mount.
            continue;
        }
        // Taken between setup and run, so the files setup made belong to the state that has to
        // stay.
        std::string before = s.kept.empty() ? "" : tree_of(s.kept);
        std::string out;
        EXPECT_EQ(run_from(s.program, s.cwd, s.args, dir.file("output.txt"), &out), row.code) << out;
        for (const std::string& text : row.said) EXPECT_TRUE(has(out, text)) << text << "\n" << out;
        for (const std::string& text : row.unsaid) EXPECT_FALSE(has(out, text)) << text << "\n" << out;
        if (!s.kept.empty()) {
            EXPECT_EQ(tree_of(s.kept), before);
        }
        if (row.after) row.after(s);
    }
}

// The README's steps for a package, on the example package the build puts
// beside the program: unpacked into packages/<id>/<version> (the id and
// version its manifest names; another folder is named as skipped), listed
// switched off in state.toml by the next start, switched on there, then
// removed by deleting its folder.
TEST(ModsProgram, TheReadmeStepsInstallEnableAndRemoveTheExamplePackage) {
    if (!tool_on_path("unzip")) GTEST_SKIP() << "unzip is not installed (scripts/setup installs it)";
    TempDir dir;
    // The program looks for its mods folder under the test's own folder, where the package is
    // unpacked by hand; a copy there keeps the build's folder out of it.
    const std::string program = copy_program(dir.path);
    ASSERT_FALSE(program.empty());
    std::string out;
    ASSERT_EQ(os_run_capture({"unzip", "-p", TESSERA_EXAMPLE_MOD, "manifest.toml"}, &out), 0) << out;
    // These two values are the folder names used below: packages/lumen.example/1.0.0.
    EXPECT_TRUE(has(out, "\nid = \"lumen.example\"\nversion = \"1.0.0\"\n")) << out;
    const std::string package = dir.file("mods/preloaded/packages/lumen.example");
    ASSERT_EQ(os_run_capture({"mkdir", "-p", package}, &out), 0) << out;
    const std::vector<std::string> args = {TESSERA_DEMO_ROM};

    // A folder named for another version is left out, and the start says so.
    ASSERT_EQ(os_run_capture({"unzip", TESSERA_EXAMPLE_MOD, "-d", package + "/1.0"}, &out), 0) << out;
    ASSERT_EQ(run_from(program, dir.path, args, dir.file("misplaced.txt"), &out), 0) << out;
    EXPECT_TRUE(has(out, "mods: package lumen.example 1.0 is skipped: package directory does not match manifest: "))
        << out;
    // Left in place, this folder would be reported as skipped again, and the later check that
    // nothing is skipped would fail.
    ASSERT_TRUE(os_remove_tree((package + "/1.0").c_str()));

    ASSERT_EQ(os_run_capture({"unzip", TESSERA_EXAMPLE_MOD, "-d", package + "/1.0.0"}, &out), 0) << out;
    const std::string state = dir.file("mods/preloaded/state.toml");
    // Ends just before the value, so the same text finds the entry whether it is off or on, and
    // its length gives the place of the value.
    const std::string listed = "[[feature]]\npackage_id = \"lumen.example\"\nid = \"hello\"\nenabled = ";
    ASSERT_EQ(run_from(program, dir.path, args, dir.file("first.txt"), &out), 0) << out;
    EXPECT_TRUE(has(out, "mods: plan accepted: no feature enabled")) << out;
    EXPECT_FALSE(has(out, "is skipped")) << out;
    std::string choices = read_all(state);
    size_t at = choices.find(listed + "false\n");
    ASSERT_NE(at, std::string::npos) << choices;

    // The 5 characters replaced are "false". The search above included that word, so the offset
    // cannot fall on anything else.
    choices.replace(at + listed.size(), 5, "true");
    write_all(state, choices);
    ASSERT_EQ(run_from(program, dir.path, args, dir.file("enabled.txt"), &out), 0) << out;
    EXPECT_TRUE(has(out, "mods: plan accepted: lumen.example/hello")) << out;
    // Nothing in the edited file needs rewriting, so the start must leave it exactly as the player
    // saved it.
    EXPECT_EQ(read_all(state), choices);

    // Deletes the package with all its versions while state.toml still has the feature on. A
    // choice for a package that is not there must not stop the start.
    ASSERT_TRUE(os_remove_tree(package.c_str()));
    ASSERT_EQ(run_from(program, dir.path, args, dir.file("removed.txt"), &out), 0) << out;
    EXPECT_TRUE(has(out, "mods: plan accepted: no feature enabled")) << out;
    // The choice stays, for a package installed again.
    EXPECT_TRUE(has(read_all(state), listed + "true\n")) << read_all(state);
}

}  // namespace
