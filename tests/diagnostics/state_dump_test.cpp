// The state-dump bundle written straight from a machine: which columns of
// the picture it takes, every file with its size, the names it refuses and
// the folder it cannot find.
#include <gtest/gtest.h>

#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/state_dump.h"
#include "runtime/coproc/gsu_run_history.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/common/os.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/dump_files.h"
#include "tests/support/headless_machine.h"
#include "tests/support/temp_dir.h"

namespace {

// The machine is made on the first call and then kept for the whole process, so whatever one case
// changes in it is still there for the next. g_snes is set on every call, not only the first, so a
// case that left another machine there does no harm.
Snes* dump_machine() {
    static Snes* machine = snes_create_with_bridge();
    g_snes = machine;
    return machine;
}

TEST(StateDumpPicture, TakesOnlyColumnsTheRowsHold) {
    // The pitch is in bytes and the margin in columns, on each side of a centre 256 wide; width
    // and column are the expected area, also in columns.
    struct Case {
        int32_t pitch, margin, width, column;
    };
    // At 4 bytes a pixel, 1536 bytes hold 384 columns, just 64 + 256 + 64. 1280 bytes hold 320,
    // enough for the left margin and the centre (64 + 256) but not the right margin. 1020 bytes
    // hold 255, one short of the centre, so nothing is taken; a negative margin also gives
    // nothing.
    const Case cases[] = {
        {1024, 0, 256, 0},    {1536, 64, 384, 0},  {4096, 64, 384, 0}, {4096, 272, 800, 0},
        {1280, 64, 256, 64},  // the centre of a wide picture the rows do not hold whole
        {1100, 64, 256, 0},   // not even the centre: the first 256 columns
        {1020, 0, 0, 0},      {1024, -5, 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " margin " << c.margin);
        StateDumpPicture area = state_dump_picture_area(c.pitch, c.margin);
        EXPECT_EQ(area.width, c.width);
        EXPECT_EQ(area.column, c.column);
        // The area's end must stay inside the row in bytes: for pitch 1280, (64 + 256) * 4 is
        // exactly 1280.
        if (area.width) {
            EXPECT_LE((area.column + area.width) * 4, c.pitch);
        }
    }
}

TEST(StateDumpPicture, RawAndBmpFilesOfThePicture) {
    struct Case {
        int32_t pitch, margin;
        int width;
        int32_t result;
    };
    // The last pitch holds only 250 columns, so the call must fail with -1.
    const Case cases[] = {{1024, 0, 256, 0}, {1536, 64, 384, 0}, {1100, 64, 256, 0}, {1000, 0, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " margin " << c.margin);
        TempDir temp;
        const int height = 3;
        std::vector<uint8_t> pixels((size_t)c.pitch * height);
        // The step of 5 makes neighbouring bytes differ, so exchanged colours show. On its own it
        // repeats every 256 bytes and would make all rows of a 1024-byte pitch equal; adding i /
        // 1024 sets them apart, so exchanged rows show too.
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint8_t)(i * 5 + i / 1024);
        EXPECT_EQ(state_dump_framebuffer(temp.path.c_str(), "p", pixels.data(), c.pitch, c.margin, height), c.result);
        // A picture that is refused must not leave even one of its two files behind.
        if (c.result != 0) {
            EXPECT_TRUE(folder_names(temp.path).empty());
            continue;
        }
        EXPECT_EQ(os_file_size(temp.file("p.fb.bgrx").c_str()), c.width * height * 4);
        // 54 bytes of headers, then 3 bytes a pixel. BMP rows are padded to a multiple of 4 bytes,
        // but 256 * 3 and 384 * 3 already are, so the sum needs no padding.
        EXPECT_EQ(os_file_size(temp.file("p.fb.bmp").c_str()), 54 + (int64_t)c.width * 3 * height);
        RgbPicture read;
        std::string why;
        ASSERT_TRUE(python_read_bmp(temp.file("p.fb.bmp"), &read, &why)) << why;
        ASSERT_EQ(read.width, c.width);
        // The column is asked for again so that the comparison starts where the dump started: 0
        // even for pitch 1100 with margin 64, where the rows cannot reach the centre.
        const int column = state_dump_picture_area(c.pitch, c.margin).column;
        size_t wrong = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < c.width; x++) {
                // The source steps by the full pitch and the file by its own width. The source
                // holds blue first and the reader gives red first, hence the crossed indexes;
                // mismatches are counted so that a bad picture gives one failure, not thousands.
                const uint8_t* held = &pixels[(size_t)y * c.pitch + (size_t)(column + x) * 4];
                const uint8_t* rgb = &read.rgb[((size_t)y * c.width + x) * 3];
                wrong += rgb[0] != held[2] || rgb[1] != held[1] || rgb[2] != held[0];
            }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(StateDump, EveryFileWithItsSize) {
    Snes* snes = dump_machine();
    ASSERT_NE(snes->ppu, nullptr);
    TempDir temp;
    // Rows are 1024 pixels long, but with margin 0 only 256 columns are taken, which is why the
    // sizes below use 256 and not 1024.
    std::vector<uint32_t> picture(1024 * 224, 0x00203040);
    testing::internal::CaptureStderr();
    int32_t result = state_dump(temp.path.c_str(), "run-1", picture.data(), 4096, 0, 224, 77);
    // The capture ends before the first check, so that the text can be shown if the dump fails.
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << said;
    EXPECT_EQ(said, "");
    const uint32_t sram = snes->cart && snes->cart->sram ? snes->cart->sram_size : 0;
    struct File {
        const char* suffix;
        int64_t size;  // -1: any
    };
    std::vector<File> files = {{".apu.tsv", -1},        {".apu_ram.bin", 65536}, {".cgram.bin", 512},
                               {".dma.tsv", -1},        {".fb.bgrx", 256 * 224 * 4}, {".fb.bmp", 54 + 768 * 224},
                               {".info.json", -1},      {".oam.bin", 544},       {".ppuw.tsv", -1},
                               {".regs.json", -1},      {".vram.bin", 65536},    {".wram.bin", 131072}};
    if (sram) files.insert(files.begin() + 9, {".sram.bin", (int64_t)sram});
    std::vector<std::string> want;
    for (const File& f : files) want.push_back(std::string("run-1") + f.suffix);
    // The whole listing is compared, so an unexpected extra file fails as well as a missing one.
    EXPECT_EQ(folder_names(temp.path), want);
    for (const File& f : files) {
        SCOPED_TRACE(f.suffix);
        std::string path = temp.file((std::string("run-1") + f.suffix).c_str());
        if (f.size >= 0) {
            EXPECT_EQ(os_file_size(path.c_str()), f.size);
        }
    }
    EXPECT_EQ(python_dump_read("json", temp.file("run-1.regs.json")), "ok");
    EXPECT_EQ(python_dump_read("json", temp.file("run-1.info.json")), "ok");
    EXPECT_EQ(read_text_file(temp.file("run-1.dma.tsv")),
              "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize\n");
    std::string info = read_text_file(temp.file("run-1.info.json"));
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix; 77 is the frame number passed to the dump.
    EXPECT_EQ(info.rfind("{\"frame\": 77, \"fb_width\": 256, \"fb_height\": 224, \"pixel_format\": \"BGRX8888\", "
                         "\"source\": \"tessera\", \"layer_mask\": 255, ",
                         0),
              0u)
        << info;
    EXPECT_EQ(read_text_file(temp.file("run-1.ppuw.tsv")).rfind("# frame\tline\taddr\tvalue\tsource", 0), 0u);
}

TEST(StateDump, RefusedNamesAndAMissingFolderWriteNothing) {
    dump_machine();
    TempDir temp;
    // The picture is a valid 256 by 4, so only the name or the folder can be the reason for a
    // refusal.
    std::vector<uint32_t> picture(256 * 4);
    struct Case {
        const char* prefix;
        const char* said;
    } cases[] = {{"../x", "state_dump: refused name '../x'"}, {"a/b", "state_dump: refused name 'a/b'"},
                 {"..", "state_dump: refused name '..'"},    {"", "state_dump: refused name ''"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_dump(temp.path.c_str(), c.prefix, picture.data(), 1024, 0, 4, 1), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.said), std::string::npos);
    }
    EXPECT_TRUE(folder_names(temp.path).empty());
    // This name would land beside the temporary folder, where the listing above cannot see it.
    EXPECT_FALSE(os_file_exists((temp.path + "/../x.wram.bin").c_str()));

    std::string missing = temp.file("gone");
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_dump(missing.c_str(), "a", picture.data(), 1024, 0, 4, 1), 1);
    EXPECT_EQ(state_dump(missing.c_str(), "b", picture.data(), 1024, 0, 4, 2), 1);
    std::string said = testing::internal::GetCapturedStderr();
    // Both calls return 1, yet the exact text allows the message only once for the two.
    EXPECT_EQ(said, "state_dump: no folder '" + missing + "'; nothing written\n");
    EXPECT_FALSE(os_file_exists(missing.c_str()));
}

// The run history is a SuperFX cartridge's alone.
TEST(StateDump, RunHistoryOnlyWithASuperFx) {
    Snes* snes = dump_machine();
    const uint8_t type = snes->cart->cartType;
    // The history is the process's: a SuperFX program run before this case
    // left its rows there.
    auto saved = std::make_unique<GsuRunHistory>(g_gsu_run_history);
    // Emptied so that the SuperFX dump below must hold the heading line alone.
    g_gsu_run_history = {};
    for (uint8_t board : {kCartLorom, kCartSuperfx}) {
        SCOPED_TRACE((int)board);
        TempDir temp;
        snes->cart->cartType = board;
        testing::internal::CaptureStderr();
        // With no picture and zero sizes the rest of the bundle is still written: the info file
        // gives 0 for width and height, and no picture file appears.
        state_dump(temp.path.c_str(), "g", nullptr, 0, 0, 0, 3);
        testing::internal::GetCapturedStderr();
        std::string runs = temp.file("g.gsu.tsv");
        EXPECT_EQ(os_file_exists(runs.c_str()), board == kCartSuperfx);
        if (board == kCartSuperfx) {
            EXPECT_EQ(read_text_file(runs), "# start_master\tstop_master\tclocks\tpc24\n");
        }
        EXPECT_FALSE(os_file_exists(temp.file("g.fb.bgrx").c_str()));
        EXPECT_NE(read_text_file(temp.file("g.info.json")).find("\"fb_width\": 0, \"fb_height\": 0,"), std::string::npos);
    }
    // The machine and the history both outlive this case, so each gets back what it held before.
    snes->cart->cartType = type;
    g_gsu_run_history = *saved;
}

// A SuperFX program's bundle lists its runs: oldest first, each stop after
// its start and clocks the difference.
TEST(StateDump, RunHistoryOfASuperFxProgram) {
    std::string rom = headless_rom_path("peterlemon/superfx/2BPP/GSU2BPP256x128PlotPixel.sfc");
    if (rom.empty()) GTEST_SKIP() << "test ROMs not found";
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    headless_run_frames(30);
    TempDir temp;
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_dump(temp.path.c_str(), "fx", nullptr, 0, 0, 0, 30), 0);
    testing::internal::GetCapturedStderr();
    std::istringstream in(read_text_file(temp.file("fx.gsu.tsv")));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "# start_master\tstop_master\tclocks\tpc24");
    // Starting from 0 lets the first row pass with any start; after that, equal starts are
    // accepted but a smaller one is not.
    unsigned long long previous = 0, rows = 0;
    while (std::getline(in, line)) {
        unsigned long long start = 0, stop = 0;
        long long clocks = 0;
        unsigned pc = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%llu\t%llu\t%lld\t%6X", &start, &stop, &clocks, &pc), 4) << line;
        EXPECT_GE(start, previous) << line;
        // A stop of 0 marks a run with no end recorded, whose clocks must be -1. Otherwise a start
        // of 1000 and a stop of 1500 must give 500.
        EXPECT_EQ(clocks, stop ? (long long)(stop - start) : -1) << line;
        EXPECT_LE(pc, 0xFFFFFFu);
        previous = start;
        rows++;
    }
    // Without this, a file with only its heading would pass, as the loop would check nothing.
    EXPECT_GT(rows, 0u);
}

}  // namespace
