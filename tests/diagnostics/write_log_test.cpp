// The call write log and the address watch: their settings, the lines they
// write, the range edges, the line limit, the halt and its byte, and the
// state columns that must not disturb the machine.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "diagnostics/write_log.h"
#include "runtime/common/frame_count.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/exec/callstack.h"
#include "runtime/hooks.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/headless_machine.h"
#include "tests/support/temp_dir.h"

namespace {

std::string read_text(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    return text;
}

TEST(WriteLogSettings, WatchSettingsFromTheirTexts) {
    struct Case {
        const char* addr;
        const char* cap;
        const char* halt;
        bool on;
        uint16_t first, last;
        const char* path;
        uint32_t cap_value;
        int32_t halt_offset;
        uint8_t halt_min;
    };
    const Case cases[] = {
        {"100:1ff:w.log", nullptr, nullptr, true, 0x100, 0x1FF, "w.log", 2000000, -1, 0},
        // Banks given with the addresses keep only their low 16 bits.
        {"7e0100:7e01ff:/tmp/a b.log", "", "", true, 0x100, 0x1FF, "/tmp/a b.log", 2000000, -1, 0},
        {"100:1ff:", "0x10", "1234:80", false, 0xFFFF, 0, "", 16, 0x1234, 0x80},
        {"100:1ff", "010", "1ffff:1", false, 0xFFFF, 0, "", 8, 0x1FFFF, 1},
        {"zz", "25", "12", false, 0xFFFF, 0, "", 25, -1, 0},
        {nullptr, nullptr, "20000:1", false, 0xFFFF, 0, "", 2000000, -1, 0},  // past work RAM
        {"0:ffff:x", nullptr, ":5", true, 0, 0xFFFF, "x", 2000000, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.addr ? c.addr : "(unset)") + " / " + (c.halt ? c.halt : "(unset)"));
        WlogWatchSettings s = wlog_watch_parse(c.addr, c.cap, c.halt);
        EXPECT_EQ(s.on, c.on);
        EXPECT_EQ(s.first, c.first);
        EXPECT_EQ(s.last, c.last);
        EXPECT_STREQ(s.path, c.path);
        EXPECT_EQ(s.cap, c.cap_value);
        EXPECT_EQ(s.halt_offset, c.halt_offset);
        EXPECT_EQ(s.halt_min, c.halt_min);
    }
}

// A watch over a file of the case's folder, on the test machine.
class WatchCase : public testing::Test {
protected:
    TempDir temp;
    std::string path = temp.file("watch.log");
    uint32_t saved_frame = 0;

    void SetUp() override {
        // Each line carries the frame: the cases expect frame 0.
        saved_frame = g_frame_counter;
        g_frame_counter = 0;
        static Snes* machine = snes_create_with_bridge();
        g_snes = machine;
        g_snes->cpu_state = CpuState{};
        g_snes->cpu_state.wram = g_snes->wram;
        g_wlog_watch = WlogWatch{};
        g_wlog_watch.settings = wlog_watch_parse(("100:1ff:" + path).c_str(), nullptr, nullptr);
        g_wlog_watch.stream = fopen(path.c_str(), "w");
        g_wlog_addr_switch = 1;
        g_callstack.current_name = "fn_test";
    }
    void TearDown() override {
        if (g_wlog_watch.stream) fclose(g_wlog_watch.stream);
        g_wlog_watch = WlogWatch{};
        g_wlog_addr_switch = -1;
        g_callstack.current_name = "(none)";
        g_frame_counter = saved_frame;
    }
    std::string lines() {
        fflush(g_wlog_watch.stream);
        return read_text(path);
    }
};

TEST_F(WatchCase, WritesInsideTheRangeAndAtItsEdges) {
    struct Case {
        uint8_t bank;
        uint16_t address;
        uint16_t value;
        int width;
        const char* line;  // "" when nothing is logged
    };
    const Case cases[] = {
        {0x7E, 0x0100, 0x1AB, 1, "f0      7E:0100=AB w1 fn_test\n"},
        {0x00, 0x01FF, 0x1234, 2, "f0      00:01FF=1234 w2 fn_test\n"},
        {0x80, 0x0150, 0x0042, 1, "f0      80:0150=42 w1 fn_test\n"},  // any bank
        // A word just below the range writes its high byte into it.
        {0x7E, 0x00FF, 0xBEEF, 2, "f0      7E:00FF=BEEF w2 fn_test\n"},
        {0x7E, 0x00FF, 0x00EE, 1, ""},
        {0x7E, 0x0200, 0x1234, 2, ""},
        {0x7E, 0xFFFF, 0x1234, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.bank << ":" << c.address << " w" << c.width);
        long before = (long)lines().size();
        wlog_addr(c.bank, c.address, c.value, c.width, nullptr);
        EXPECT_EQ(lines().substr(before), c.line);
    }
}

TEST_F(WatchCase, WmdataStoresCarryTheirTag) {
    wlog_addr_wram(0x10150, 0x5A, "wmdata");
    wlog_addr_wram(0x00150, 0x5B, "wmdata");
    wlog_addr_wram(0x00300, 0x5C, "wmdata");
    EXPECT_EQ(lines(), "f0      7F:0150=5A w1 fn_test via=wmdata\nf0      7E:0150=5B w1 fn_test via=wmdata\n");
    // Before the watch is set up the machine's hook writes nothing.
    g_wlog_addr_switch = -1;
    wlog_addr_wram(0x00150, 0x5D, "wmdata");
    EXPECT_EQ(lines().find("5D"), std::string::npos);
}

TEST_F(WatchCase, TheLineLimitStopsTheLogAndTheCountSaturates) {
    g_wlog_watch.settings.cap = 2;
    for (int i = 0; i < 5; i++) wlog_addr(0x7E, 0x0100, (uint16_t)i, 1, nullptr);
    EXPECT_EQ(lines(), "f0      7E:0100=00 w1 fn_test\nf0      7E:0100=01 w1 fn_test\n");
    EXPECT_EQ(g_wlog_watch.count, 5u);
    g_wlog_watch.count = UINT32_MAX - 1;
    wlog_addr(0x7E, 0x0100, 0, 1, nullptr);
    wlog_addr(0x7E, 0x0100, 0, 1, nullptr);
    EXPECT_EQ(g_wlog_watch.count, UINT32_MAX);
}

// D at the picture registers: the columns show "--" where a read would
// latch or advance a port, and nothing of the machine changes.
TEST(WatchState, DirectPageColumnsPeekWithoutTouchingTheMachine) {
    std::string rom = headless_demo_rom_path();
    if (rom.empty()) GTEST_SKIP() << "demo ROM not built";
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    headless_run_frames(30);
    TempDir temp;
    std::string path = temp.file("state.log");
    g_wlog_watch = WlogWatch{};
    g_wlog_watch.settings = wlog_watch_parse(("0:ffff:" + path).c_str(), nullptr, nullptr);
    g_wlog_watch.stream = fopen(path.c_str(), "w");
    g_wlog_watch.state = true;
    for (uint16_t d : {0x2100, 0x4300, 0x0000}) {
        SCOPED_TRACE(d);
        g_snes->cpu_state.D = d;
        std::vector<uint8_t> before = headless_save_body();
        wlog_addr(0x7E, 0x0010, 0x11, 1, nullptr);
        EXPECT_EQ(headless_save_body(), before);
    }
    fclose(g_wlog_watch.stream);
    g_wlog_watch = WlogWatch{};
    std::string text = read_text(path);
    // $2134-$2157 and $4334-$4357: registers, not plain memory.
    const std::string io = " p34=------ p38=---- p3C=---- p3E=---- p42=-- p46=-- p4A=-- p4E=-- p52=-- p53=-- "
                           "p54=---- p56=-- p57=--\n";
    EXPECT_NE(text.find("D=2100 DB=00 M=1 Xf=0 IPC=000000" + io), std::string::npos) << text;
    EXPECT_NE(text.find("D=4300 DB=00 M=1 Xf=0 IPC=000000" + io), std::string::npos) << text;
    EXPECT_NE(text.find("D=0000 DB=00 M=1 Xf=0 IPC=000000 p34=000000 p38=0000"), std::string::npos) << text;
}

// The watch over every write of 600 frames of the demo, with D at the
// picture registers: its state columns on or off, the frames and, after
// every watched write, the PPU's ports and latches and the open bus stay
// the same.
uint64_t g_after_writes;

void mix(uint64_t* h, const void* p, size_t n) {
    for (size_t i = 0; i < n; i++) *h = (*h ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001B3ull;
}

void watch_with_d(uint8_t bank, uint16_t address, uint16_t value, int width, const char* tag) {
    uint16_t d = g_snes->cpu_state.D;
    g_snes->cpu_state.D = 0x2100;
    wlog_addr(bank, address, value, width, tag);
    g_snes->cpu_state.D = d;
    const Ppu* ppu = g_snes->ppu;
    mix(&g_after_writes, &ppu->vram_addr, offsetof(Ppu, counter_latched) + 1 - offsetof(Ppu, vram_addr));
    mix(&g_after_writes, &g_snes->cpu_state.open_bus, 1);
}

std::vector<uint64_t> demo_frame_hashes(bool state) {
    std::string why;
    EXPECT_TRUE(headless_boot(headless_demo_rom_path(), &why)) << why;
    TempDir temp;
    g_wlog_watch = WlogWatch{};
    g_wlog_watch.settings = wlog_watch_parse(("0:ffff:" + temp.file("w.log")).c_str(), nullptr, nullptr);
    g_wlog_watch.stream = fopen(temp.file("w.log").c_str(), "w");
    g_wlog_watch.state = state;
    g_hooks.write_log.addr = watch_with_d;
    g_wlog_addr_switch = 1;
    std::vector<uint64_t> hashes;
    for (int f = 0; f < 600; f++) {
        g_after_writes = 0xCBF29CE484222325ull;
        headless_run_frames(1, f >= 60 && f < 90 ? 0x80u : 0u, true);  // Right for half a second
        uint64_t h = headless_picture_hash() ^ headless_wram_hash() * 3 ^ headless_vram_hash() * 5;
        mix(&h, &g_after_writes, sizeof g_after_writes);
        mix(&h, &g_snes->cpu_state.master_clock, sizeof g_snes->cpu_state.master_clock);
        hashes.push_back(h);
    }
    g_hooks.write_log = kRuntimeHookDefaults.write_log;
    g_wlog_addr_switch = -1;
    fclose(g_wlog_watch.stream);
    EXPECT_GT(g_wlog_watch.count, 600u);
    g_wlog_watch = WlogWatch{};
    return hashes;
}

TEST(WatchState, SixHundredFramesAsWithoutTheStateColumns) {
    if (headless_demo_rom_path().empty()) GTEST_SKIP() << "demo ROM not built";
    std::vector<uint64_t> off = demo_frame_hashes(false);
    std::vector<uint64_t> on = demo_frame_hashes(true);
    ASSERT_EQ(on.size(), off.size());
    for (size_t f = 0; f < on.size(); f++) ASSERT_EQ(on[f], off[f]) << "frame " << f;
}

// Every address of every bank, peeked on a running machine, leaves the
// state body as it was; work RAM and ROM answer with their bytes.
TEST(BusPeek, ChangesNothingAndAnswersPlainMemory) {
    std::string rom = headless_demo_rom_path();
    if (rom.empty()) GTEST_SKIP() << "demo ROM not built";
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    headless_run_frames(20);
    std::vector<uint8_t> before = headless_save_body();
    uint32_t plain = 0;
    for (uint32_t address = 0; address < 0x1000000; address++) {
        uint8_t v;
        plain += bus_peek8((uint8_t)(address >> 16), (uint16_t)address, &v);
    }
    EXPECT_EQ(headless_save_body(), before);
    EXPECT_GT(plain, 0x800000u);
    struct Case {
        uint8_t bank;
        uint16_t address;
        bool plain;
    } cases[] = {{0x7E, 0x0002, true}, {0x00, 0x1FFF, true}, {0x80, 0x8000, true}, {0x00, 0x2138, false},
                 {0x00, 0x4218, false}, {0x00, 0x6000, false}, {0x70, 0x0000, true}};
    g_snes->wram[2] = 0x9C;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.bank << ":" << c.address);
        uint8_t v = 0;
        EXPECT_EQ(bus_peek8(c.bank, c.address, &v), c.plain);
    }
    uint8_t v = 0;
    ASSERT_TRUE(bus_peek8(0x7E, 0x0002, &v));
    EXPECT_EQ(v, 0x9C);
}

// The halt byte: the low byte of a write at the offset, the high byte of a
// word one below it, compared with the minimum.
class HaltCase : public WatchCase {};

TEST_F(HaltCase, HaltsOnTheByteThatLandsOnTheOffset) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    struct Case {
        uint8_t bank;
        uint16_t address;
        uint16_t value;
        int width;
        uint8_t min;
        const char* byte;  // null: no halt
    };
    const Case cases[] = {
        {0x7E, 0x0150, 0x1234, 2, 0x34, "34"}, {0x7E, 0x0150, 0x1234, 2, 0x35, nullptr},
        {0x7E, 0x014F, 0x1234, 2, 0x12, "12"}, {0x7E, 0x014F, 0x1234, 2, 0x13, nullptr},
        {0x00, 0x0150, 0x0080, 1, 0x80, "80"}, {0x7F, 0x0150, 0x00FF, 1, 0x01, nullptr},
        {0x7E, 0x014F, 0x00FF, 1, 0x00, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.bank << ":" << c.address << "=" << c.value);
        g_wlog_watch.settings.halt_offset = 0x150;
        g_wlog_watch.settings.halt_min = c.min;
        if (c.byte) {
            std::string said = std::string("HALT: write of ") + c.byte + " to g_ram\\[0150\\] at frame=0 func=fn_test";
            EXPECT_EXIT(wlog_addr(c.bank, c.address, c.value, c.width, nullptr), testing::ExitedWithCode(42), said);
        } else {
            wlog_addr(c.bank, c.address, c.value, c.width, nullptr);
        }
    }
    // Past the line limit the halt no longer fires.
    g_wlog_watch.settings.cap = 0;
    g_wlog_watch.settings.halt_min = 0;
    wlog_addr(0x7E, 0x0150, 0xFF, 1, nullptr);
}

// The call log's frame: header at the first write, exit line and count at
// the end; a call without writes leaves nothing and is not counted.
class CallLogCase : public testing::Test {
protected:
    TempDir temp;
    std::string path = temp.file("calls.log");
    void SetUp() override {
        static Snes* machine = snes_create_with_bridge();
        g_snes = machine;
        g_snes->cpu_state = CpuState{};
        g_wlog_call = WlogCallLog{};
        g_wlog_call.open = 1;
        g_wlog_call.stream = fopen(path.c_str(), "w");
    }
    void TearDown() override {
        fclose(g_wlog_call.stream);
        g_wlog_call = WlogCallLog{};
        g_wlog_call_active = 0;
    }
};

TEST_F(CallLogCase, FramesTheWritesOfEachCallUpToTheLimit) {
    CpuState& s = g_snes->cpu_state;
    s.A = 0x1234;
    s.X = 0x0010;
    s.Y = 0xFFFF;
    s.flag_m = 1;
    s.DB = 0x7E;
    s.PB = 0x80;
    wlog_begin_call("nmi_handler_M1X0");
    EXPECT_EQ(g_wlog_call_active, 1);
    wlog_write(0x00, 0x2100, 0x18F, 1);
    wlog_write(0x7E, 0x0010, 0xBEEF, 2);
    s.A = 0x00FF;
    wlog_end_call();
    EXPECT_EQ(g_wlog_call_active, 0);
    wlog_begin_call("quiet");  // writes nothing
    wlog_end_call();
    std::string long_name(100, 'n');
    wlog_begin_call(long_name.c_str());
    wlog_write(0x00, 0x4200, 0x81, 1);
    wlog_end_call();
    wlog_begin_call("third");
    wlog_write(0x00, 0x4200, 0x01, 1);
    wlog_end_call();
    EXPECT_FALSE(wlog_active());
    wlog_begin_call("fourth");  // past the limit of 3
    EXPECT_EQ(g_wlog_call_active, 0);
    wlog_end_call();
    std::string want = "# CALL 0 nmi_handler_M1X0 A=1234 X=0010 Y=FFFF M=1 Xf=0 DB=7E PB=80\n"
                       "00:2100=8F w1\n"
                       "7E:0010=BEEF w2\n"
                       "# EXIT 0 A=00FF X=0010 Y=FFFF M=1 Xf=0 DB=7E\n"
                       "# CALL 1 " + std::string(79, 'n') + " A=00FF X=0010 Y=FFFF M=1 Xf=0 DB=7E PB=80\n"
                       "00:4200=81 w1\n"
                       "# EXIT 1 A=00FF X=0010 Y=FFFF M=1 Xf=0 DB=7E\n"
                       "# CALL 2 third A=00FF X=0010 Y=FFFF M=1 Xf=0 DB=7E PB=80\n"
                       "00:4200=01 w1\n"
                       "# EXIT 2 A=00FF X=0010 Y=FFFF M=1 Xf=0 DB=7E\n";
    EXPECT_EQ(read_text(path), want);
    EXPECT_EQ(g_wlog_call.logged, 3u);
}

}  // namespace
