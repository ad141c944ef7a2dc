// Offering and running the generator: the project root and its limits,
// the action's labels and setup state, the command line the stand-in
// generator receives, its progress lines, the build log and the failure
// report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/codegen.h"
#include "launcher/codegen_run.h"
#include "tests/launcher/codegen_fixture.h"

namespace {

// Records its arguments and working directory, prints the protocol's
// lines and exits with the code in exit_code beside it.
const char kStandIn[] = R"PY(import json, os, sys
here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
with open(os.path.join(here, "argv.json"), "w") as f:
    json.dump({"argv": sys.argv[1:], "cwd": os.getcwd()}, f)
out = sys.stdout
out.write('{"event":"phase","phase":"scan","pct":0.25}\n')
out.write('{"event": "phase", "message": "Decoding banks", "pct": 0.5}\r\n')
out.write('{"event":"log","message":"note one"}\n')
out.write('{"event":"error","message":"error: bank 3 broken"}\n')
out.write('{"event":"other","message":"ignored event"}\n')
out.write("x" * 1100 + "\n")
out.write("plain line that FAILED\n")
out.write("make: still dirty after 100 tries\n")
out.write("last line")
out.flush()
sys.exit(int(open(os.path.join(here, "exit_code")).read()))
)PY";

// Keeps the progress calls in order. A null text becomes "(none)", so it can be told apart from an
// empty one.
struct GenerateProgressLog {
    std::vector<std::pair<float, std::string>> steps;
    static void record(void* user, float fraction, const char* text) {
        static_cast<GenerateProgressLog*>(user)->steps.push_back({fraction, text ? text : "(none)"});
    }
};

class CodegenGenerate : public CodegenEnvTest {
protected:
    std::string project;
    CodegenConfig config{};
    LauncherProfile profile{};

    void SetUp() override {
        CodegenEnvTest::SetUp();
        project = temp.file("project");
        // The smallest tree taken for a project: the generator's script and one cfg file.
        // dispatch_v2 marks sources as already generated, so setup is not required by default. The
        // script is started through PYTHON and needs no execute bit.
        write_text(project + "/tessera/tessera_cli", kStandIn);
        write_text(project + "/recomp/bank00.cfg", "");
        write_text(project + "/src/gen/dispatch_v2", "");
        write_text(project + "/exit_code", "0");
        // Set after the base class has cleared it. This names the project directly, so no search
        // upwards from the program's folder is needed.
        setenv("TESSERA_PROJECT_ROOT", project.c_str(), 1);
        setenv("PYTHON", "/usr/bin/python3", 1);
        // Generation wants cmake as well, and with no pack installed it is looked for on PATH.
        setenv("PATH", "/usr/bin:/bin", 1);
        config.display_name = "Tiny";
        config.target = "tiny";
        config.exe_stem = "tiny";
        // Makes the command line carry --cfg-roots; a test below sets it to 0 and expects the flag
        // to be gone.
        config.cfg_roots = 1;
    }
    std::string argv_json() const { return read_text(project + "/argv.json"); }
};

TEST_F(CodegenGenerate, InstallOffersTheActionForAProjectTree) {
    codegen_install(&profile, &config);
    EXPECT_EQ(std::string(g_codegen_project_root), project);
    ASSERT_NE(profile.generate, nullptr);
    // Compared as function pointers: the profile must hold these very functions, not just
    // something that is set.
    EXPECT_EQ(profile.schedule_rebuild, codegen_schedule_rebuild);
    EXPECT_EQ(profile.tools_available, codegen_tools_available);
    EXPECT_STREQ(profile.codegen_action_label, "Generate & rebuild…");
    EXPECT_EQ(profile.rebuild_offered, 1);
    EXPECT_EQ(profile.setup_required, 0);
    // Without TESSERA_BUILD_DIR the build folder is build inside the project, and the program's
    // path is that folder plus exe_stem.
    EXPECT_EQ(std::string(g_codegen_build_dir), project + "/build");
    EXPECT_EQ(std::string(g_codegen_exe_path), project + "/build/tiny");

    LauncherProfile none{};
    // The test's top folder holds the project but is not one itself, so the profile stays empty
    // and the tools count as unusable.
    setenv("TESSERA_PROJECT_ROOT", temp.path.c_str(), 1);
    codegen_install(&none, &config);
    EXPECT_EQ(none.generate, nullptr);
    EXPECT_EQ(none.codegen_action_label, nullptr);
    EXPECT_EQ(g_codegen_tools_usable, 0);
    // The project is valid again here; the missing target alone is enough for no action to be
    // offered.
    CodegenConfig no_target = config;
    no_target.target = nullptr;
    setenv("TESSERA_PROJECT_ROOT", project.c_str(), 1);
    codegen_install(&none, &no_target);
    EXPECT_EQ(none.generate, nullptr);
}

TEST_F(CodegenGenerate, OverLongBuildFolderOffersOnlyGeneration) {
    // A path of 1201 characters. The action must not work with a shortened path, so it drops the
    // rebuild, with its label and closing text changed to match, and still offers generation.
    setenv("TESSERA_BUILD_DIR", ("/" + std::string(1200, 'b')).c_str(), 1);
    codegen_install(&profile, &config);
    EXPECT_STREQ(profile.codegen_action_label, "Generate sources…");
    EXPECT_STREQ(profile.generate_done_text, "Sources generated. Rebuild manually, then relaunch.");
    EXPECT_EQ(profile.schedule_rebuild, nullptr);
    EXPECT_EQ(profile.rebuild_offered, 0);
    ASSERT_NE(profile.generate, nullptr);
}

TEST_F(CodegenGenerate, SetupStateFollowsTheMarkerAndTheForceVariable) {
    struct Case {
        const char* force;  // null: unset
        bool marker;
        int required;
    };
    // Unset, empty, "0" and "00" do not force setup, while "1" and "yes" do. Without the marker
    // setup is required whatever the variable says, as the last case shows with "0".
    const Case cases[] = {{nullptr, true, 0}, {"0", true, 0}, {"", true, 0},  {"1", true, 1},
                          {"yes", true, 1},   {"00", true, 0}, {nullptr, false, 1}, {"0", false, 1}};
    for (const Case& c : cases) {
        // Unset and empty are separate cases, so null has to unset the variable and not set it to
        // "".
        c.force ? setenv("TESSERA_FORCE_SETUP", c.force, 1) : unsetenv("TESSERA_FORCE_SETUP");
        // The marker is written or removed in each round, so a case does not depend on the one
        // before it.
        if (c.marker) write_text(project + "/src/gen/dispatch_v2", "");
        else std::remove((project + "/src/gen/dispatch_v2").c_str());
        LauncherProfile p{};
        codegen_install(&p, &config);
        EXPECT_EQ(p.setup_required, c.required) << (c.force ? c.force : "(unset)") << " marker " << c.marker;
        // The profile carries the state in two fields, which have to agree.
        EXPECT_EQ(p.setup_required_2, c.required);
    }
}

TEST_F(CodegenGenerate, RootSearchStaysInsideTheProjectTree) {
    codegen_install(&profile, &config);
    // From here on only the anchor can lead to a root.
    unsetenv("TESSERA_PROJECT_ROOT");
    // A project whose tree holds a top CMakeLists.txt below an unrelated
    // folder that looks like a project root.
    std::string outer = temp.file("outer");
    // outer has both signs of a project, while inner has only a CMakeLists.txt, which marks the
    // top of a tree of its own and must end the climb.
    write_text(outer + "/tessera/tessera_cli", "");
    write_text(outer + "/recomp/bank00.cfg", "");
    write_text(outer + "/inner/CMakeLists.txt", "");
    os_make_directories((outer + "/inner/build/bin").c_str());
    os_make_directories((project + "/build/bin").c_str());
    struct Case {
        std::string anchor;
        std::string root;  // empty: none
    };
    // From outer/inner/build/bin the climb goes through build to inner and stops there, so outer
    // is never taken and the result is empty. An anchor ending in "/." finds the same root as one
    // without it, and "/" must end the search rather than loop.
    const Case cases[] = {{project + "/build/bin/.", project},
                          {project + "/build/bin", project},
                          {outer + "/inner/build/bin", ""},
                          {outer + "/inner", ""},
                          {std::string("/"), ""}};
    for (const Case& c : cases) {
        std::snprintf(g_codegen_exe_anchor, sizeof g_codegen_exe_anchor, "%s", c.anchor.c_str());
        char root[kCodegenRootCapacity] = "";
        EXPECT_EQ(codegen_find_project_root(root, sizeof root), c.root.empty() ? 0 : 1) << c.anchor;
        EXPECT_EQ(std::string(root), c.root) << c.anchor;
    }
    // An explicit root that is no project is not taken either.
    setenv("TESSERA_PROJECT_ROOT", temp.path.c_str(), 1);
    // Without an anchor nothing but the variable is left to try. It names a folder that is no
    // project, so no root is found.
    g_codegen_exe_anchor[0] = '\0';
    char root[kCodegenRootCapacity] = "";
    EXPECT_EQ(codegen_find_project_root(root, sizeof root), 0);
}

TEST_F(CodegenGenerate, GeneratorGetsEveryValueAsOneArgumentAndReportsProgress) {
    // Set before codegen_install, which is what hands the configuration over to the action.
    config.expected_crc32_text = "1234abcd";
    codegen_install(&profile, &config);
    // A space, quotes and a semicolon would each break a command line put together for a shell.
    // The path must reach the generator as one unchanged argument.
    std::string rom = temp.file("rom dir/a \"b\"; c.sfc");
    write_text(rom, "rom");
    GenerateProgressLog progress;
    char result[1024] = "", message[1024] = "";
    ASSERT_EQ(profile.generate(rom.c_str(), result, sizeof result, message, sizeof message, GenerateProgressLog::record,
                               &progress),
              1)
        << message;
    // On success the result is the ROM path that was used.
    EXPECT_EQ(std::string(result), rom);
    std::string expected_argv = "\"argv\": [\"generate\", \"--project-root\", \"" + project +
                                "\", \"--rom\", \"" + temp.path + "/rom dir/a \\\"b\\\"; c.sfc\", \"--cfg-dir\", "
                                "\"recomp\", \"--out-dir\", \"src/gen\", \"--funcs-h\", \"recomp/funcs\", "
                                "\"--cfg-roots\", \"--expected-crc32\", \"1234abcd\", \"--json-progress\"]";
    EXPECT_NE(argv_json().find(expected_argv), std::string::npos) << argv_json();
    // The generator runs in the project root, which is what gives the relative folders recomp and
    // src/gen their meaning.
    EXPECT_NE(argv_json().find("\"cwd\": \"" + project + "\""), std::string::npos) << argv_json();

    // The first and last entries come from the launcher itself. A phase shows its message, or its
    // name if it has none, and log and error lines carry -1 because they have no fraction. The
    // unknown event and the plain lines make no call at all.
    const std::vector<std::pair<float, std::string>> expected = {
        {0.02f, "Starting tessera generate…"}, {0.25f, "scan"},   {0.5f, "Decoding banks"},
        {-1.0f, "note one"},                    {-1.0f, "error: bank 3 broken"}, {1.0f, "Generate complete"}};
    EXPECT_EQ(progress.steps, expected);

    std::string log = read_text(project + "/build/tessera_rebuild.log");
    EXPECT_NE(log.find("==== tessera generate ===="), std::string::npos);
    EXPECT_NE(log.find("\n" + std::string(1023, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(log.find(std::string(1024, 'x')), std::string::npos);
    // The last output has no line break, yet it is logged as a complete line.
    EXPECT_NE(log.find("\nlast line\n"), std::string::npos);
    EXPECT_EQ(log.find("ignored event"), std::string::npos);
    EXPECT_EQ(log.find('\r'), std::string::npos);
}

TEST_F(CodegenGenerate, LeavesOutTheFunctionsHeaderWhenItIsEmpty) {
    // Changed before the install, as an empty header name and zero cfg_roots each have to drop
    // their own flag.
    config.funcs_header = "";
    config.cfg_roots = 0;
    codegen_install(&profile, &config);
    char result[256], message[256];
    ASSERT_EQ(profile.generate("rel.sfc", result, sizeof result, message, sizeof message, nullptr, nullptr), 1)
        << message;
    EXPECT_EQ(argv_json().find("--funcs-h"), std::string::npos);
    EXPECT_EQ(argv_json().find("--cfg-roots"), std::string::npos);
    // A relative ROM path is made absolute before the generator's folder
    // change.
    EXPECT_NE(argv_json().find("\"--rom\", \"/"), std::string::npos) << argv_json();
}

TEST_F(CodegenGenerate, ExitCodesGiveTheirMessages) {
    codegen_install(&profile, &config);
    const std::string log = project + "/build/tessera_rebuild.log";
    struct Case {
        const char* code;
        std::string message;
    };
    // Exit 3 has a fixed message of its own. Other codes give the number, followed by what the
    // output told: the "still dirty after 100 tries" line brings the advice on file dates, then
    // come the two failure lines in the reverse of the order they were printed, and last the log's
    // path.
    const Case cases[] = {
        {"3", "ROM verification failed (wrong dump)."},
        {"2", "tessera generate failed (exit 2).\nFiles in this folder are dated in the future (zip from another "
              "time zone). In this folder run: find . -exec touch {} +\nplain line that FAILED\nerror: bank 3 "
              "broken\nLog: " + log},
    };
    for (const Case& c : cases) {
        write_text(project + "/exit_code", c.code);
        char result[256] = "", message[1024] = "";
        EXPECT_EQ(profile.generate("/x.sfc", result, sizeof result, message, sizeof message, nullptr, nullptr), 0);
        EXPECT_EQ(std::string(message), c.message);
        // On failure the result is an empty string, so a caller never sees a path that was not
        // used.
        EXPECT_STREQ(result, "");
    }
    // A generator that cannot be started is no exit code of its own.
    setenv("PYTHON", (project + "/recomp/bank00.cfg").c_str(), 1);  // not executable
    char message[1024] = "";
    // The result is optional: null with size 0 is accepted.
    EXPECT_EQ(profile.generate("/x.sfc", nullptr, 0, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_STREQ(message, "Failed to spawn tessera generate.");
    setenv("PYTHON", "/usr/bin/python3", 1);
    // A small buffer is cut, never overrun.
    char small[24];
    EXPECT_EQ(profile.generate("/x.sfc", nullptr, 0, small, sizeof small, nullptr, nullptr), 0);
    EXPECT_STREQ(small, "tessera generate failed");
}

TEST_F(CodegenGenerate, RefusesWithoutToolsOrRom) {
    char message[256];
    // Cleared by hand to show that this flag is checked before the ROM path or the tools
    // themselves.
    g_codegen_tools_usable = 0;
    EXPECT_EQ(codegen_generate("/x.sfc", nullptr, 0, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_STREQ(message, "Local codegen tools are not available.");
    // Sets the flag again, so the next call gets as far as the empty ROM path.
    codegen_install(&profile, &config);
    EXPECT_EQ(codegen_generate("", nullptr, 0, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_STREQ(message, "No ROM selected.");
    // The tools vanish after the install, while the flag still says they are usable. The call must
    // look for them again and give the search's own reason.
    setenv("PYTHON", "", 1);
    setenv("PATH", temp.file("nothing").c_str(), 1);
    EXPECT_EQ(codegen_generate("/x.sfc", nullptr, 0, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_STREQ(message, "cmake was not found (no toolchain pack, none on PATH).");
}

TEST(CodegenProgressLine, JsonLinesReachTheCallbackAndOthersTheLog) {
    struct Case {
        const char* line;
        std::vector<std::pair<float, std::string>> calls;
    };
    // A missing pct is reported as -1. The text is the message first, then the phase name, and
    // null if there is neither. A log event without a message makes no call, nor does an unknown
    // event, JSON without an event, plain text or an empty line.
    const Case cases[] = {
        {R"({"event":"phase","phase":"link"})", {{-1.0f, "link"}}},
        {R"({"event":"phase","pct":0.75})", {{0.75f, "(none)"}}},
        {R"({"event":"phase","message":"m","phase":"p","pct": 1})", {{1.0f, "m"}}},
        {R"({"event":"log"})", {}},
        {R"({"event":"error","message":"bad"})", {{-1.0f, "bad"}}},
        {R"({"event":"progress","message":"x"})", {}},
        {R"({"message":"no event"})", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        GenerateProgressLog progress;
        codegen_handle_progress_line(c.line, GenerateProgressLog::record, &progress);
        EXPECT_EQ(progress.steps, c.calls) << c.line;
    }
    // Without a callback the line is dropped without a crash.
    codegen_handle_progress_line(R"({"event":"error","message":"x"})", nullptr, nullptr);
}

TEST(CodegenProgressLine, ReaderSplitsBlocksIntoLines) {
    GenerateProgressLog progress;
    CodegenLineReader reader{};
    reader.progress = GenerateProgressLog::record;
    reader.user = &progress;
    const std::string text = "{\"event\":\"phase\",\"ph" "ase\":\"a\"}\r\n{\"event\":\"phase\",\"phase\":\"b\"}";
    // The 60 bytes arrive as eight blocks of 7 and one of 4, so words and values are cut in the
    // middle. The reader has to keep the unfinished part of a line from one call to the next.
    for (size_t i = 0; i < text.size(); i += 7) codegen_read_output(&reader, text.data() + i, std::min<size_t>(7, text.size() - i));
    // Only the first line has ended so far. The second has no line break and stays in the reader
    // until codegen_finish_output hands it on; without that call it would be lost.
    EXPECT_EQ(progress.steps.size(), 1u);
    codegen_finish_output(&reader);
    const std::vector<std::pair<float, std::string>> expected = {{-1.0f, "a"}, {-1.0f, "b"}};
    EXPECT_EQ(progress.steps, expected);
}

}  // namespace
