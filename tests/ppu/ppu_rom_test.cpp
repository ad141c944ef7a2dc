// Real picture test programs run headless and their settled screen compared
// with the capture beside each ROM, once with the per-pixel renderer and
// once with the span renderer. Screens that cannot match a single frame of
// this system pixel for pixel say why and are checked for what they show
// steadily instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/exec/frame_driver.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/headless_machine.h"
#include "tests/support/picture_compare.h"

namespace {

enum class Check {
    kExact,       // zero differing pixels
    kEdges,       // at most 3 % differing pixels
    kBrightness,  // each channel within 16
    kRows,        // a band of rows exact
    kSteady,      // no reference to match: the picture stays the same
    kMoving,      // the picture changes and is not blank
    kSameAs,      // no reference of its own: equals another ROM's picture
    kMosaic,      // made of blocks of the largest mosaic size
};

struct RomCase {
    const char* rom;
    int settle;       // frames run before the picture is taken
    uint32_t input;   // pad word held through the run
    Check check;
    int first_row;    // kRows: rows first_row to last_row - 1 compared
    int last_row;
    const char* other;  // kSameAs: the ROM whose picture it must equal
    const char* why;  // the reason for any check but kExact
};

// Hi-res and interlaced captures are 512 x 448: each output pixel of this
// system is the capture's half-pixel of the main screen (the odd column)
// in the line of the field it drew (odd rows for field 0).
constexpr const char* kHiRes = "";

const char* const kBlendedEdges =
    "the 512 x 448 capture blends neighbouring half-pixels along edges (channel values such as $0B and $1D "
    "that no 5-bit colour expands to), so thin outlines differ from the one half-pixel this system shows";
const char* const kHalfPixelStrokes =
    "the glyph strokes are one half-pixel wide and the capture does not sit on this system's half-pixel "
    "grid; checked instead: the screen below the three text rows is exact";

const RomCase kCases[] = {
    {"peterlemon/misc/HelloWorld.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/misc/ControllerLatency.sfc", 120, 0x800, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/misc/LZ77WRAMGFX.sfc", 120, 0, Check::kEdges, 0, 0, nullptr, kBlendedEdges},
    {"peterlemon/misc/MonsterFarmJump.sfc", 120, 0, Check::kSteady, 0, 0, nullptr,
     "a game: the capture shows play after many inputs; the screen here is its publisher logo"},
    {"peterlemon/misc/PlotLineMode7.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/misc/PlotPixelMode7.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/misc/XBandKeyboard.sfc", 120, 0, Check::kRows, 0, 20, nullptr,
     "the capture shows text typed on a keyboard no test can attach; the heading above it must match"},
    {"peterlemon/ppu/BGMAP/8x8BG1Map2BPP32x328PAL.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/BGMAP/8x8BG2Map2BPP32x328PAL.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/BGMAP/8x8BG3Map2BPP32x328PAL.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/BGMAP/8x8BG4Map2BPP32x328PAL.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/BGMAP/8x8BGMap4BPP32x328PAL.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/BGMAP/8x8BGMapTileFlip.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/BGMAP/8x8BGMap8BPP32x32.sfc", 120, 0, Check::kMoving, 0, 0, nullptr, "no capture; the map scrolls"},
    {"peterlemon/ppu/BGMAP/8x8BGMap8BPP32x64.sfc", 120, 0, Check::kSameAs, 0, 0,
     "peterlemon/ppu/BGMAP/8x8BGMap8BPP64x64.sfc", "no capture; the same scene in a larger map"},
    {"peterlemon/ppu/BGMAP/8x8BGMap8BPP64x32.sfc", 120, 0, Check::kSameAs, 0, 0,
     "peterlemon/ppu/BGMAP/8x8BGMap8BPP64x64.sfc", "no capture; the same scene in a larger map"},
    {"peterlemon/ppu/BGMAP/8x8BGMap8BPP64x64.sfc", 120, 0, Check::kSteady, 0, 0, nullptr, "no capture"},
    // The capture has 225 rows: an extra first row above the picture.
    {"peterlemon/ppu/Blend/HiColor1241DLair.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/Blend/HiColor3840.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/GreenSpace/GreenSpace.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/HDMA/DQ128PerTileRow.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/HDMA/DQ64PerTileRow.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/HDMA/HiColor128PerTileRow.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/HDMA/HiColor64PerTileRow.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/HDMA/HiColor64PerTileRowPseudoHiRes.sfc", 120, 0, Check::kExact, 0, 0, nullptr, kHiRes},
    {"peterlemon/ppu/HDMA/Mode7HDMA.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/HDMA/RGB_24bits_palette_color_test_chart128PerTileRow.sfc", 120, 0, Check::kExact, 0, 0,
     nullptr, nullptr},
    {"peterlemon/ppu/HDMA/RGB_24bits_palette_color_test_chart64PerTileRow.sfc", 120, 0, Check::kExact, 0, 0,
     nullptr, nullptr},
    {"peterlemon/ppu/HDMA/RGB_24bits_palette_color_test_chart64PerTileRowHiRes.sfc", 120, 0, Check::kExact, 0, 0,
     nullptr, kHiRes},
    {"peterlemon/ppu/HDMA/RedSpace9BitHDMA.sfc", 120, 0, Check::kBrightness, 0, 0, nullptr,
     "HDMA steps the master brightness; the capture scales a channel by (N + 1) / 16, this system by N / 15 "
     "(they agree at full brightness and differ by at most 16)"},
    {"peterlemon/ppu/HDMA/RedSpaceHDMA.sfc", 120, 0, Check::kSteady, 0, 0, nullptr, "no capture"},
    {"peterlemon/ppu/HDMA/RedSpaceIndirectHDMA.sfc", 120, 0, Check::kSameAs, 0, 0,
     "peterlemon/ppu/HDMA/RedSpaceHDMA.sfc", "no capture; indirect HDMA must draw what direct HDMA draws"},
    {"peterlemon/ppu/HDMA/lenna128PerTileRow.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/HDMA/lenna64PerTileRow.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/HDMA/mandrill64PerTileRow.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
    {"peterlemon/ppu/HDMA/mandrill64PerTileRowHiRes.sfc", 120, 0, Check::kExact, 0, 0, nullptr, kHiRes},
    {"peterlemon/ppu/Interlace/InterlaceFont.sfc", 120, 0, Check::kRows, 48, 224, nullptr, kHalfPixelStrokes},
    {"peterlemon/ppu/Interlace/InterlaceMoogle.sfc", 120, 0, Check::kEdges, 0, 0, nullptr, kBlendedEdges},
    {"peterlemon/ppu/Interlace/InterlaceMystHDMA.sfc", 120, 0, Check::kExact, 0, 0, nullptr, kHiRes},
    {"peterlemon/ppu/Interlace/InterlaceScroll.sfc", 120, 0, Check::kSteady, 0, 0, nullptr,
     "the capture shows the picture scrolled by the pad; without input it stays put"},
    {"peterlemon/ppu/Interlace/InterlaceSimpsonsHDMA.sfc", 120, 0, Check::kExact, 0, 0, nullptr, kHiRes},
    {"peterlemon/ppu/Mode7/RotZoom.sfc", 120, 0, Check::kSteady, 0, 0, nullptr,
     "mode 7 rotation and zoom driven by the pad: the capture shows another angle; without input it stays put"},
    {"peterlemon/ppu/Mode7/StarWars.sfc", 120, 0, Check::kMoving, 0, 0, nullptr, "mode 7 text scrolling away"},
    // Up on the pad grows the mosaic to its largest size.
    {"peterlemon/ppu/Mosaic/MosaicMode5.sfc", 60, 0x800, Check::kMosaic, 0, 0, nullptr,
     "the capture's mosaic blocks are 16 half-pixels wide, half of what a block of 16 columns is here; "
     "checked instead: MOSAIC reached size 16 and the picture is made of 16 x 16 blocks"},
    {"peterlemon/ppu/Window/WindowHDMA.sfc", 120, 0, Check::kExact, 0, 0, nullptr, nullptr},
};

RgbPicture current_picture() {
    return picture_from_framebuffer(headless_framebuffer(), 256 * 4, 0, 0, 256, 224);
}

// The part of a capture that corresponds to this system's 256 x 224 frame.
RgbPicture reference_for_frame(const RgbPicture& capture, int field) {
    int scale = capture.width >= 512 ? 2 : 1;
    int column = scale - 1;
    int row = scale == 2 ? (field == 0 ? 1 : 0) : capture.height - 224;
    RgbPicture p;
    p.width = 256;
    p.height = 224;
    p.rgb.assign(256 * 224 * 3, 0);
    for (int y = 0; y < 224; y++) {
        int sy = scale * y + row;
        if (sy < 0 || sy >= capture.height) continue;
        for (int x = 0; x < 256; x++) {
            int sx = scale * x + column;
            if (sx >= capture.width) continue;
            for (int c = 0; c < 3; c++) p.rgb[(y * 256 + x) * 3 + c] = capture.rgb[((size_t)sy * capture.width + sx) * 3 + c];
        }
    }
    return p;
}

RgbPicture rows_of(const RgbPicture& picture, int first, int last) {
    RgbPicture p;
    p.width = picture.width;
    p.height = last - first;
    p.rgb.assign(picture.rgb.begin() + (size_t)first * picture.width * 3,
                 picture.rgb.begin() + (size_t)last * picture.width * 3);
    return p;
}

bool blank(const RgbPicture& picture) {
    return std::all_of(picture.rgb.begin(), picture.rgb.end(), [&](uint8_t v) { return v == picture.rgb[0]; });
}

std::string output_name(const char* rom, const char* renderer) {
    std::string name = rom;
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name + "_" + renderer;
}

// Runs a ROM to its settle frame with the per-pixel renderer. False (with
// a skip) when the file is missing.
bool run_to_settle(const char* rom, int settle, uint32_t input) {
    std::string path = headless_rom_path(rom);
    if (path.empty()) return false;
    std::string why;
    EXPECT_TRUE(headless_boot(path, &why)) << why;
    headless_set_render_options(0);
    headless_run_frames(settle, input, true);
    return true;
}

class PpuRom : public ::testing::TestWithParam<RomCase> {};

TEST_P(PpuRom, SettledScreenMatches) {
    const RomCase& c = GetParam();
    if (!run_to_settle(c.rom, c.settle, c.input)) GTEST_SKIP() << "test ROM " << c.rom << " not found";
    if (c.why && *c.why) RecordProperty("exception", c.why);
    // The mosaic grows while the pad is held and starts over past its
    // largest size: stop there.
    for (int i = 0; c.check == Check::kMosaic && i < 256 && g_snes->ppu->regs.mosaic != 0xF1; i++)
        headless_run_frames(1, c.input, true);

    RgbPicture reference;
    std::string error;
    bool has_reference = c.check != Check::kSteady && c.check != Check::kMoving && c.check != Check::kSameAs &&
                         c.check != Check::kMosaic;
    if (has_reference) {
        std::string png = headless_rom_path(c.rom);
        png = png.substr(0, png.size() - 4) + ".png";
        ASSERT_TRUE(picture_load_png(png.c_str(), &reference, &error)) << error;
        reference = reference_for_frame(reference, g_snes->ppu->field);
    }

    struct Renderer {
        const char* name;
        uint32_t options;
    };
    const Renderer renderers[] = {{"per_pixel", 0}, {"span", PPU_OPT_SPAN_RENDERER}};
    RgbPicture pictures[2];
    for (int r = 0; r < 2; r++) {
        SCOPED_TRACE(renderers[r].name);
        headless_set_render_options(renderers[r].options);
        // Drawing the frame again toggles the field parity once more: undo
        // that so that interlaced pictures show the same field.
        g_snes->ppu->field ^= 1;
        snes_render_visible_lines();
        RgbPicture actual = current_picture();
        pictures[r] = actual;
        std::string name = output_name(c.rom, renderers[r].name);
        switch (c.check) {
        case Check::kExact: EXPECT_TRUE(picture_matches(actual, reference, c.rom, name.c_str())); break;
        case Check::kEdges: {
            uint64_t n = picture_count_differing(actual, reference);
            EXPECT_LE(n, 256u * 224u * 3 / 100) << c.why;
            if (n) picture_write_png((picture_output_dir() + "/" + name + ".png").c_str(), actual);
            break;
        }
        case Check::kBrightness:
            EXPECT_EQ(picture_count_differing(actual, reference, 16), 0u) << c.why;
            break;
        case Check::kRows:
            EXPECT_TRUE(picture_matches(rows_of(actual, c.first_row, c.last_row), rows_of(reference, c.first_row, c.last_row), c.rom,
                                        name.c_str()))
                << c.why;
            break;
        case Check::kMosaic: {
            EXPECT_EQ(g_snes->ppu->regs.mosaic, 0xF1) << "largest size, BG1";
            uint64_t off_block = 0;
            for (int y = 0; y < 224; y++)
                for (int x = 0; x < 256; x++)
                    for (int k = 0; k < 3; k++)
                        off_block += actual.rgb[(y * 256 + x) * 3 + k] !=
                                     actual.rgb[((y - y % 16) * 256 + x - x % 16) * 3 + k];
            EXPECT_EQ(off_block, 0u) << c.why;
            if (off_block) picture_write_png((picture_output_dir() + "/" + name + ".png").c_str(), actual);
            EXPECT_FALSE(blank(actual));
            break;
        }
        case Check::kSteady:
        case Check::kMoving:
        case Check::kSameAs: EXPECT_FALSE(blank(actual)) << "the screen shows nothing"; break;
        }
    }
    EXPECT_EQ(picture_count_differing(pictures[0], pictures[1], 0), 0u) << "the renderers disagree";

    if (c.check == Check::kSteady || c.check == Check::kMoving) {
        // Two frames on for a steady picture (interlaced ones alternate by
        // field), a second on for a moving one.
        headless_set_render_options(0);
        headless_run_frames(c.check == Check::kSteady ? 2 : 60, c.input, true);
        uint64_t changed = picture_count_differing(current_picture(), pictures[0], 0);
        if (c.check == Check::kSteady) EXPECT_EQ(changed, 0u) << c.why;
        else EXPECT_GT(changed, 0u) << c.why;
    }
    if (c.check == Check::kSameAs) {
        ASSERT_TRUE(run_to_settle(c.other, c.settle, c.input)) << c.other << " not found";
        EXPECT_EQ(picture_count_differing(current_picture(), pictures[0], 0), 0u) << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(Roms, PpuRom, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.rom;
    name = name.substr(name.rfind('/') + 1);
    name = name.substr(0, name.size() - 4);
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
});

}  // namespace

namespace {

// A machine state saved in a scene with a BG mode other than 0 and VMAIN
// set, loaded into a fresh machine: the next frames draw exactly what the
// uninterrupted run draws, and the VRAM port goes on with the same step.
struct RoundTripCase {
    const char* rom;
    int save_frame;
};

const RoundTripCase kRoundTrips[] = {
    {"peterlemon/ppu/Interlace/InterlaceMystHDMA.sfc", 40},  // mode 5, interlace, HDMA
    {"peterlemon/ppu/Window/WindowHDMA.sfc", 40},            // mode 3, HDMA windows
};

class PpuRomRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Two words through the data port: where the address goes shows VMAIN.
uint16_t vram_address_after_two_words() {
    Ppu* ppu = g_snes->ppu;
    for (int i = 0; i < 2; i++) {
        ppu_write_register(ppu, 0x18, 0x11);
        ppu_write_register(ppu, 0x19, 0x22);
    }
    return ppu->vram_addr;
}

TEST_P(PpuRomRoundTrip, LoadedStateDrawsLikeTheUninterruptedRun) {
    const RoundTripCase& c = GetParam();
    if (!run_to_settle(c.rom, c.save_frame, 0)) GTEST_SKIP() << "test ROM " << c.rom << " not found";
    Ppu* ppu = g_snes->ppu;
    ASSERT_NE(ppu->regs.bgmode & 7, 0) << "the scene must use a BG mode other than 0";
    ASSERT_TRUE(ppu->vram_inc_high || ppu->vram_step != 1 || ppu->vram_remap) << "the scene must set VMAIN";
    std::vector<uint8_t> body = headless_save_body();
    ASSERT_FALSE(body.empty());
    uint32_t frame = g_frame_counter;

    headless_set_render_options(PPU_OPT_SPAN_RENDERER);
    headless_run_frames(3, 0, true);
    RgbPicture uninterrupted = current_picture();
    uint16_t address = vram_address_after_two_words();

    std::string why;
    ASSERT_TRUE(headless_boot(headless_rom_path(c.rom), &why)) << why;
    ASSERT_TRUE(headless_load_body(body));
    g_frame_counter = frame;  // the host's count, not machine state
    headless_set_render_options(PPU_OPT_SPAN_RENDERER);
    headless_run_frames(3, 0, true);
    EXPECT_TRUE(picture_matches(current_picture(), uninterrupted, "the uninterrupted run",
                                output_name(c.rom, "loaded").c_str(), 0));
    EXPECT_EQ(vram_address_after_two_words(), address);
}

INSTANTIATE_TEST_SUITE_P(Roms, PpuRomRoundTrip, ::testing::ValuesIn(kRoundTrips), [](const auto& info) {
    std::string name = info.param.rom;
    name = name.substr(name.rfind('/') + 1);
    return name.substr(0, name.size() - 4);
});

// A state saved after the CPU's frame and before its render: loaded into a
// fresh machine it draws that frame as the uninterrupted run does, with the
// palette streamed per line and the raster effects of the frame.
TEST(PpuRomSavedBeforeRender, DrawsTheFrameOfTheUninterruptedRun) {
    for (const char* rom : {"peterlemon/ppu/HDMA/DQ128PerTileRow.sfc", "peterlemon/ppu/Window/WindowHDMA.sfc"}) {
        SCOPED_TRACE(rom);
        if (!run_to_settle(rom, 60, 0)) GTEST_SKIP() << "test ROM " << rom << " not found";
        headless_run_frames(1, 0, false);
        std::vector<uint8_t> body = headless_save_body();
        ASSERT_FALSE(body.empty());
        uint32_t frame = g_frame_counter;
        snes_render_visible_lines();
        RgbPicture uninterrupted = current_picture();

        std::string why;
        ASSERT_TRUE(headless_boot(headless_rom_path(rom), &why)) << why;
        ASSERT_TRUE(headless_load_body(body));
        g_frame_counter = frame;
        snes_render_visible_lines();
        EXPECT_TRUE(picture_matches(current_picture(), uninterrupted, "the uninterrupted run",
                                    output_name(rom, "saved_before_render").c_str(), 0));
    }
}

// The project's demo ROM, assembled by the build: its first screens are
// written to the test output to be looked at, show something, and look the
// same with both renderers.
TEST(PpuDemoRom, FirstScreensShowAndBothRenderersAgree) {
    std::string path = std::string(TESSERA_TEST_OUTPUT) + "/../generated/lumen_drift.sfc";
    if (FILE* f = fopen(path.c_str(), "rb")) fclose(f);
    else GTEST_SKIP() << "demo ROM not built: " << path;
    std::string why;
    ASSERT_TRUE(headless_boot(path, &why)) << why;
    int done = 0;
    for (int frame : {30, 61, 122, 240}) {
        headless_set_render_options(0);
        headless_run_frames(frame - done, 0, true);
        done = frame;
        RgbPicture per_pixel = current_picture();
        headless_set_render_options(PPU_OPT_SPAN_RENDERER);
        g_snes->ppu->field ^= 1;
        snes_render_visible_lines();
        RgbPicture span = current_picture();
        std::string out = picture_output_dir() + "/lumen_drift_frame_" + std::to_string(frame) + ".png";
        ASSERT_TRUE(picture_write_png(out.c_str(), span)) << out;
        EXPECT_EQ(picture_count_differing(per_pixel, span, 0), 0u) << "frame " << frame;
        if (frame >= 60) {
            EXPECT_FALSE(blank(span)) << "frame " << frame << " shows nothing; see " << out;
        }
    }
}

}  // namespace
