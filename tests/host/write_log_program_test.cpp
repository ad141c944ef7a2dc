// The write log and the address watch on the real program and the demo
// ROM (title/rom/main.s): the stores of its start-up routine, the moves of
// the sprite under scripted presses, and the halt.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The writes Reset makes up to the end of ClearRegisters, each with the
// source line it comes from.
std::vector<std::string> startup_writes() {
    std::vector<std::string> w = {
        "00:420D=01 w1",  // sta $420D: MEMSEL
        "00:1FFF=00 w1",  // pha (for plb)
        "00:2100=8F w1",  // sta $2100: force blank
        "00:4200=00 w1",  // stz $4200
        "00:1FFF=80 w1",  // jsr ClearRegisters: return address
        "00:1FFE=2A w1",
    };
    char line[32];
    for (int r = 0x2101; r < 0x2134; r++) {  // stz $00,x from $2101 to $2133
        snprintf(line, sizeof line, "00:%04X=00 w1", r);
        w.push_back(line);
    }
    w.push_back("00:2115=80 w1");  // sta $2115: VMAIN
    w.push_back("00:2102=00 w1");  // stz $2102
    w.push_back("00:2103=00 w1");  // stz $2103
    for (int i = 0; i < 128; i++) {  // x = 0, y = 240, tile and attributes 0
        w.push_back("00:2104=00 w1");
        w.push_back("00:2104=F0 w1");
        w.push_back("00:2104=00 w1");
        w.push_back("00:2104=00 w1");
    }
    for (int i = 0; i < 32; i++) w.push_back("00:2104=00 w1");  // high table
    return w;
}

TEST(WriteLogProgram, StartUpRoutineLogsTheStoresOfItsSource) {
    TempDir dir;
    std::string output;
    std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=3", "TESSERA_WLOG=" + dir.file("w.log"),
                                                        "TESSERA_WLOG_FUNC_PREFIX=interp@$008000"});
    ASSERT_EQ(run_program(dir, rom_args(dir), env, &output), 0) << output;
    std::vector<std::string> lines = split_lines(read_all(dir.file("w.log")));
    std::vector<std::string> want = startup_writes();
    ASSERT_GT(lines.size(), want.size() + 2);
    EXPECT_EQ(lines[0], "# CALL 0 interp@$008000 A=0000 X=0000 Y=0000 M=1 Xf=1 DB=00 PB=00");
    for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(lines[i + 1], want[i]) << "line " << i + 2;
    // One call: the prefix names the reset entry alone.
    size_t calls = 0, exits = 0;
    for (const std::string& l : lines) {
        calls += l.rfind("# CALL ", 0) == 0;
        exits += l.rfind("# EXIT 0 ", 0) == 0;
    }
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(exits, 1u);
    EXPECT_EQ(lines.back().rfind("# EXIT 0 ", 0), 0u) << lines.back();
}

// sprite_x is the word at $0002; the main loop runs twice a frame (the
// NMI and the mid-screen IRQ both end its wai), so a held Right moves it
// two steps a frame. The bank is not compared: the boot counter's
// signature at $70:0002 is listed too.
TEST(WriteLogProgram, WatchListsTheSpriteMoves) {
    TempDir dir;
    write_all(dir.file("script.txt"), "wait 10\npress right 5\nwait 3\nquit\n");
    std::vector<std::string> args = rom_args(dir);
    args.insert(args.begin(), {"--script", dir.file("script.txt")});
    std::string output;
    std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_WLOG_ADDR=7e0002:7e0002:" + dir.file("watch.log")});
    ASSERT_EQ(run_program(dir, args, env, &output), 0) << output;
    std::vector<unsigned> moves;
    for (const std::string& l : split_lines(read_all(dir.file("watch.log")))) {
        if (l.find(" 70:0002=") != std::string::npos) continue;
        unsigned frame = 0, value = 0;
        char func[64] = "";
        ASSERT_EQ(sscanf(l.c_str(), "f%u 00:0002=%2x w1 %63s", &frame, &value, func), 3) << l;
        EXPECT_EQ(std::string(func).rfind("interp@$", 0), 0u) << l;
        if (moves.empty() || moves.back() != value) moves.push_back(value);
    }
    std::vector<unsigned> want;
    for (unsigned x = 120; x <= 130; x++) want.push_back(x);
    EXPECT_EQ(moves, want);
}

TEST(WriteLogProgram, HaltEndsTheRunWithCode42AfterTheDump) {
    TempDir dir;
    write_all(dir.file("script.txt"), "wait 10\npress right 30\nquit\n");
    std::vector<std::string> args = rom_args(dir);
    args.insert(args.begin(), {"--script", dir.file("script.txt")});
    std::string output;
    std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_WLOG_ADDR=2:3:" + dir.file("watch.log"),
                                                        "TESSERA_WLOG_ADDR_HALT=2:7C"});
    ASSERT_EQ(run_program(dir, args, env, &output), 42) << output;
    EXPECT_NE(output.find("[wlog_addr] HALT: write of 7C to g_ram[0002] at frame="), std::string::npos) << output;
    EXPECT_NE(output.find("-- exiting for post-mortem"), std::string::npos);
    EXPECT_NE(output.find("[interp_recent] last 512 interp steps"), std::string::npos) << output;
    EXPECT_EQ(split_lines(read_all(dir.file("watch.log"))).back().find("00:0002=7C w1"), 8u);
}

}  // namespace
