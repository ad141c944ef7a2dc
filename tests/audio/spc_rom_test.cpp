// Sound-CPU test ROMs run headless end to end: the main CPU uploads their
// SPC700 program through the boot ROM's port handshake, the sound CPU runs
// it against the APU's timers and ports, and the result comes back through
// the ports to be printed on screen. The guest clock is on, as the host runs.
//
// Both families print with one tile per character whose number is the
// character's code (palette 0), so the verdict is read from the tilemap in
// video RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "runtime/audio/apu.h"
#include "runtime/audio/spc700.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/headless_machine.h"
#include "tests/support/picture_compare.h"

namespace {

constexpr int kVramWords = 0x8000;

// Word index in video RAM where the text starts as consecutive tilemap
// entries, or -1.
int vram_find_text(const char* text, int from = 0) {
    const uint16_t* vram = g_snes->ppu->vram;
    int n = (int)strlen(text);
    for (int i = from; i + n <= kVramWords; i++) {
        int k = 0;
        while (k < n && vram[i + k] == (uint8_t)text[k]) k++;
        if (k == n) return i;
    }
    return -1;
}

// The printable text from word index i to the end of its 32-entry tilemap
// row, trailing blanks removed.
std::string vram_text_at(int i) {
    const uint16_t* vram = g_snes->ppu->vram;
    std::string text;
    for (int end = (i | 31) + 1; i < end && vram[i] >= 0x20 && vram[i] < 0x7F; i++) text += (char)vram[i];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

class SpcRom : public ::testing::Test {
protected:
    void SetUp() override { saved_guest_clock_ = g_snes && g_snes->apu_guest_clock; }
    void TearDown() override {
        if (g_snes) g_snes->apu_guest_clock = saved_guest_clock_;
    }

    bool boot(const char* relative) {
        std::string path = headless_rom_path(relative);
        if (path.empty()) return false;
        std::string why;
        EXPECT_TRUE(headless_boot(path, &why)) << why;
        g_snes->apu_guest_clock = true;
        return true;
    }

    // Called at each look at the screen: the uploaded program was seen
    // running outside the boot ROM (the verdict ROMs go back to it when done).
    void note_sound_cpu() { ran_uploaded_ = ran_uploaded_ || g_snes->apu->spc->PC < 0xFFC0; }

    // The boot handshake worked end to end: the program went up through the
    // ports, ran, and the CPU's port writes went through the guest-time queue.
    void expect_program_uploaded_and_ran() const {
        EXPECT_TRUE(ran_uploaded_) << "the sound CPU never left the boot ROM";
        EXPECT_EQ(g_snes->apu->spc->halted, 0);
        EXPECT_EQ(g_snes->apu->mapped, 1) << "no port write was queued at its guest time";
    }

    bool saved_guest_clock_ = false;
    bool ran_uploaded_ = false;
};

// ---------------------------------------------------------------------------
// Instruction tests: one page per opcode, each a table of rows ending in
// "PASS" or "FAIL", the last page matching the picture beside the ROM.

struct InstructionRom {
    const char* name;
    const char* opcodes;  // the opcode of each page it steps through, in order of value
};

const InstructionRom kInstructionRoms[] = {
    {"SPC700ADC", "7A 84 85 86 87 88 89 94 95 96 97 98 99"},
    {"SPC700AND", "24 25 26 27 28 29 34 35 36 37 38 39 4A 6A"},
    {"SPC700DEC", "1A 1D 8B 8C 9B 9C DC"},
    {"SPC700EOR", "44 45 46 47 48 49 54 55 56 57 58 59 8A"},
    {"SPC700INC", "3A 3D AB AC BB BC FC"},
    {"SPC700ORA", "04 05 06 07 08 09 0A 14 15 16 17 18 19 2A"},
};

void PrintTo(const InstructionRom& rom, std::ostream* os) { *os << rom.name; }

class SpcInstructionRom : public SpcRom, public ::testing::WithParamInterface<InstructionRom> {};

TEST_P(SpcInstructionRom, EveryRowPassesAndTheLastPageMatchesItsPicture) {
    const InstructionRom& rom = GetParam();
    std::string relative = std::string("peterlemon/spc700/") + rom.name + ".sfc";
    std::string png = headless_rom_path((std::string("peterlemon/spc700/") + rom.name + ".png").c_str());
    if (!boot(relative.c_str()) || png.empty()) GTEST_SKIP() << "test ROM " << relative << " or its picture not found";
    RgbPicture expected;
    std::string error;
    ASSERT_TRUE(picture_load_png(png.c_str(), &expected, &error)) << error;

    // A page stays up for about 100 frames; look at each one several times.
    constexpr int kScanEvery = 10, kCompareEvery = 50, kMaxFrames = 3000;
    std::set<std::string> pages;  // opcodes of the pages seen with passing rows
    bool matched = false;
    RgbPicture actual;
    int frame = 0;
    while (frame < kMaxFrames && !matched) {
        headless_run_frames(kScanEvery - 1);
        headless_run_frames(1, 0, (frame + kScanEvery) % kCompareEvery == 0);
        frame += kScanEvery;
        note_sound_cpu();
        int opcode = vram_find_text("(Opcode: $");
        int fail = vram_find_text("FAIL");
        ASSERT_EQ(fail, -1) << "frame " << frame << ", page " << (opcode >= 0 ? vram_text_at(opcode) : "?")
                            << ": " << vram_text_at(fail & ~31);
        if (opcode >= 0 && vram_find_text("PASS") >= 0) pages.insert(vram_text_at(opcode).substr(10, 2));
        if (frame % kCompareEvery == 0) {
            actual = headless_picture();
            matched = picture_count_differing(actual, expected) == 0;
        }
    }
    std::string seen;
    for (const std::string& page : pages) seen += (seen.empty() ? "" : " ") + page;
    if (!matched) {
        EXPECT_TRUE(picture_matches_png(actual, png.c_str(), rom.name)) << "after " << kMaxFrames << " frames";
    }
    EXPECT_EQ(seen, rom.opcodes) << "pages with passing rows";
    expect_program_uploaded_and_ran();
}

INSTANTIATE_TEST_SUITE_P(Roms, SpcInstructionRom, ::testing::ValuesIn(kInstructionRoms),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Sound-CPU tests that print a verdict after several seconds of emulated
// time: "Passed", or "Failed" and a code. Each row records the verdict this
// runtime reaches and why, so any change shows.

struct VerdictRom {
    const char* rom;
    const char* reached;  // a test name it must have printed on the way
    const char* verdict;
    int frames;           // the verdict is up by then
    const char* reason;   // why a failing verdict is expected
};

// The sound CPU runs each instruction whole at its first cycle against the
// timers that run between instructions; the timing tests measure at which
// cycle inside an instruction each access happens, which that model does not
// resolve. (Moving a timer read to the instruction's last cycle changes the
// readings spc_timer prints but does not pass it.)
constexpr const char* kAccessTiming = "accesses inside an instruction are not timed to their cycle";

const VerdictRom kVerdictRoms[] = {
    // The instruction tests (edge arithmetic, BRK, CMP, DAA/DAS) pass; the
    // run stops at its last test, the access timing of every opcode.
    {"blargg-spc/spc_smp.sfc", "CPU Timing/mem access times", "Failed 02", 1200, kAccessTiming},
    {"blargg-spc/spc_timer.sfc", "timer read vs write", "Failed 02", 200, kAccessTiming},
    {"blargg-spc/spc_mem_access_times.sfc", "mem access times", "Failed 02", 900, kAccessTiming},
    // The echo cases pass (the EDL 0 quirk among them); the first envelope
    // case fails. It checks the level and phase a voice carries out of GAIN
    // into ADSR, which needs the chip's shared rate counter and its
    // every-sample phase checks; the envelope here steps each voice on its
    // own counter and checks the phase only when it steps.
    {"blargg-spc/spc_dsp6.sfc", "Envelope/attack->decay during ga", "Failed 02", 1200,
     "the envelope keeps a counter per voice and checks its phase only on a step"},
};

void PrintTo(const VerdictRom& rom, std::ostream* os) { *os << rom.rom; }

class SpcVerdictRom : public SpcRom, public ::testing::WithParamInterface<VerdictRom> {};

TEST_P(SpcVerdictRom, ReachesItsRecordedVerdict) {
    const VerdictRom& rom = GetParam();
    if (!boot(rom.rom)) GTEST_SKIP() << "test ROM " << rom.rom << " not found";
    constexpr int kScanEvery = 30;
    bool reached = false;
    int at = -1;
    for (int frame = 0; frame < rom.frames && at < 0; frame += kScanEvery) {
        headless_run_frames(kScanEvery);
        note_sound_cpu();
        reached = reached || vram_find_text(rom.reached) >= 0;
        at = vram_find_text("Passed");
        if (at < 0) at = vram_find_text("Failed");
    }
    ASSERT_GE(at, 0) << "no verdict on screen after " << rom.frames << " frames";
    // The code follows the word; let it be printed.
    headless_run_frames(kScanEvery);
    EXPECT_TRUE(reached) << "never printed \"" << rom.reached << "\"";
    EXPECT_EQ(vram_text_at(at), rom.verdict) << "expected because " << rom.reason
                                             << "; record the new verdict if it improved";
    expect_program_uploaded_and_ran();
}

INSTANTIATE_TEST_SUITE_P(Roms, SpcVerdictRom, ::testing::ValuesIn(kVerdictRoms), [](const auto& info) {
    std::string name = info.param.rom;
    name = name.substr(name.find('/') + 1);
    name = name.substr(0, name.find('.'));
    return name;
});

}  // namespace
