// Frame dumps, snapshots and a script's state dump on the real program: the
// last frame's BMP of test ROMs against the machine's own render and the
// ROMs' captures, the frame range, the pixel and video switches, the
// work-RAM note against Python's CRC-32, the snapshot series, and the
// bundle's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/support/dump_files.h"
#include "tests/host/program_runner.h"
#include "tests/support/headless_machine.h"
#include "tests/support/picture_compare.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> rom_run(const TempDir& dir, const std::string& rom) {
    return {"--config", dir.file("config.ini"), "--no-launcher", rom};
}

// Pictures are dumped as they are presented: without pacing every frame is,
// however slowly the build runs.
void present_every_frame(const TempDir& dir) { write_all(dir.file("config.ini"), "[General]\nDisableFrameDelay = 1\n"); }

// A run that dumps into dir's frames folder, every frame presented.
std::vector<std::string> framedump_run(const TempDir& dir, std::vector<std::string> run) {
    present_every_frame(dir);
    run.insert(run.begin(), {"--framedump", dir.file("frames")});
    return run;
}

TEST(FramedumpProgram, LastFrameIsTheRenderedFrame) {
    const char* roms[] = {"peterlemon/misc/HelloWorld", "peterlemon/ppu/BGMAP/8x8BG1Map2BPP32x328PAL"};
    for (const char* name : roms) {
        SCOPED_TRACE(name);
        std::string rom = headless_rom_path((std::string(name) + ".sfc").c_str());
        if (rom.empty()) GTEST_SKIP() << "test ROMs not found";
        TempDir dir;
        std::vector<std::string> args = framedump_run(dir, rom_run(dir, rom));
        std::string output;
        std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=120", "TESSERA_FRAMEDUMP_PIXELS=1",
                                                            "TESSERA_FRAMEDUMP_START=100"});
        ASSERT_EQ(run_program(dir, args, env, &output), 0) << output;
        EXPECT_NE(output.find("framedump: writing to '" + dir.file("frames") + "' frames 100..4294967295"),
                  std::string::npos) << output;
        RgbPicture shown;
        std::string why;
        ASSERT_TRUE(python_read_bmp(dir.file("frames/frame_000119.bmp"), &shown, &why)) << why;

        std::string boot_why;
        ASSERT_TRUE(headless_boot(rom, &boot_why)) << boot_why;
        headless_run_frames(120, 0, true);
        EXPECT_EQ(picture_count_differing(shown, headless_picture(), 0), 0u);
        EXPECT_TRUE(picture_matches_png(shown, (headless_rom_path("") + name + ".png").c_str(), "framedump_last"));
    }
}

TEST(FramedumpProgram, RangeAndSwitchesChooseTheFiles) {
    struct Case {
        const char* label;
        std::vector<std::string> env;
        std::vector<std::string> files;
    };
    const std::vector<std::string> wram = {"frame_000016.json", "frame_000016_wram.bin", "frame_000017.json",
                                           "frame_000017_wram.bin"};
    const Case cases[] = {
        {"pixels", {"TESSERA_FRAMEDUMP_PIXELS=1"},
         {"frame_000016.bmp", "frame_000016.json", "frame_000016_wram.bin", "frame_000017.bmp", "frame_000017.json",
          "frame_000017_wram.bin"}},
        {"pixels with a space", {"TESSERA_FRAMEDUMP_PIXELS=1 "}, wram},
        {"video without pixels", {"TESSERA_FRAMEDUMP_VIDEO=1"}, wram},
        {"video",
         {"TESSERA_FRAMEDUMP_PIXELS=1", "TESSERA_FRAMEDUMP_VIDEO=1"},
         {"frame_000016.bmp", "frame_000016.json", "frame_000016_cgram.bin", "frame_000016_ppu.json",
          "frame_000016_vram.bin", "frame_000016_wram.bin", "frame_000017.bmp", "frame_000017.json",
          "frame_000017_cgram.bin", "frame_000017_ppu.json", "frame_000017_vram.bin", "frame_000017_wram.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::vector<std::string> args = framedump_run(dir, rom_args(dir));
        std::string output;
        std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=30", "TESSERA_FRAMEDUMP_START=0x10",
                                                            "TESSERA_FRAMEDUMP_END=0x11"});
        env = with(env, c.env);
        ASSERT_EQ(run_program(dir, args, env, &output), 0) << output;
        EXPECT_EQ(folder_names(dir.file("frames")), c.files);
        for (const std::string& f : c.files) {
            SCOPED_TRACE(f);
            std::string path = dir.file(("frames/" + f).c_str());
            int64_t want = f.ends_with("_wram.bin") ? 131072 : f.ends_with("_vram.bin") ? 65536
                           : f.ends_with("_cgram.bin") ? 512 : f.ends_with(".bmp") ? 54 + 256 * 224 * 4 : -1;
            if (want >= 0) {
                EXPECT_EQ(os_file_size(path.c_str()), want);
            }
            if (f.ends_with(".json")) {
                EXPECT_EQ(python_dump_read("json", path), "ok");
            }
        }
        if (c.files.size() == 12) {
            std::string summary = read_all(dir.file("frames/frame_000017_ppu.json"));
            EXPECT_EQ(summary.rfind("{\"frame\":17,\"bgmode\":", 0), 0u) << summary;
        }
        // The note's CRC is Python's of the RAM image beside it.
        std::string crc = python_dump_read("crc", dir.file("frames/frame_000017_wram.bin"));
        ASSERT_FALSE(crc.empty());
        EXPECT_EQ(read_all(dir.file("frames/frame_000017.json")),
                  "{\n  \"frame\": 17,\n  \"wram_size\": 131072,\n  \"crc32_wram\": \"" + crc + "\"\n}\n");
    }
}

// A run cut short while it wrote a frame's file left a temporary that no
// later run's files replace: the next dump into the folder removes it and
// says so, and leaves what is not a dump's alone (the folder is the
// player's: their own files in the form of the dump's leftovers too).
TEST(FramedumpProgram, TheNextDumpRemovesWhatAnInterruptedOneLeft) {
    TempDir dir;
    ASSERT_TRUE(os_make_directory(dir.file("frames").c_str()));
    const std::vector<std::string> left = {temporary_name_of("frame_000005.json"),
                                           temporary_name_of("frame_000005_wram.bin"), "frame_000005.bmp.tmp"};
    const std::vector<std::string> kept = {"frame_000005.json.Ab12Cd.tmp", "frame_12.json.tmp", "notes.json.tmp",
                                           temporary_name_of("notes.txt"), "frame_000005.bin.tmp"};
    for (const std::string& name : left) write_all(dir.file(("frames/" + name).c_str()), "cut short");
    for (const std::string& name : kept) write_all(dir.file(("frames/" + name).c_str()), "not the dump's");
    std::vector<std::string> args = framedump_run(dir, rom_args(dir));
    std::string output;
    std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=3", "TESSERA_FRAMEDUMP_END=0"});
    ASSERT_EQ(run_program(dir, args, env, &output), 0) << output;
    for (const std::string& name : left)
        EXPECT_NE(output.find("framedump: removed " + dir.file("frames") + "/" + name +
                              ", left by an interrupted write\n"),
                  std::string::npos)
            << name << "\n" << output;
    std::vector<std::string> after = {"frame_000000.json", "frame_000000_wram.bin"};
    after.insert(after.end(), kept.begin(), kept.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(folder_names(dir.file("frames")), after);
}

// A dump without a last frame runs for as long as the game does: the start
// says how many files each frame adds, as many as the folder then holds, and
// how to stop them; a dump with a last frame says nothing of the kind.
TEST(FramedumpProgram, TheStartSaysWhatADumpWithoutAnEndWrites) {
    struct Case {
        const char* label;
        std::vector<std::string> env;
        const char* said;  // null: no such line
        size_t files;      // in the folder after 10 frames
    };
    const Case cases[] = {
        {"work RAM", {}, "framedump: 2 files a frame until the run ends; TESSERA_FRAMEDUMP_END=<frame> stops them\n",
         20},
        {"pictures", {"TESSERA_FRAMEDUMP_PIXELS=1"}, "framedump: 3 files a frame until the run ends", 30},
        {"pictures and video", {"TESSERA_FRAMEDUMP_PIXELS=1", "TESSERA_FRAMEDUMP_VIDEO=1"},
         "framedump: 6 files a frame until the run ends", 60},
        {"a last frame", {"TESSERA_FRAMEDUMP_END=4"}, nullptr, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::vector<std::string> args = framedump_run(dir, rom_args(dir));
        std::string output;
        ASSERT_EQ(run_program(dir, args, with(with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10"}), c.env), &output), 0)
            << output;
        if (c.said) {
            EXPECT_NE(output.find(c.said), std::string::npos) << output;
        } else {
            EXPECT_EQ(output.find("until the run ends"), std::string::npos) << output;
        }
        EXPECT_EQ(folder_names(dir.file("frames")).size(), c.files);
    }
}

// A dump that cannot be written says so once, with the reason, writes
// nothing further, and the run's last line and exit status say it failed.
TEST(FramedumpProgram, ADumpThatCannotBeWrittenEndsTheRunWithStatusOne) {
    struct Case {
        const char* label;
        std::string folder;  // "@" is the test folder
        std::string said;
    };
    const Case cases[] = {
        {"a file", "@/frames", "framedump: cannot create '@/frames': it is not a folder; no further frames are dumped"},
        {"no parent", "@/gone/frames",
         "framedump: cannot create '@/gone/frames': No such file or directory; no further frames are dumped"},
        {"a folder of the kernel's", "/proc", "framedump: cannot create a temporary beside /proc/frame_000000.json: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_all(dir.file("frames"), "the player's file");
        auto here = [&](std::string text) {
            for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path);
            return text;
        };
        present_every_frame(dir);
        std::vector<std::string> args = rom_args(dir);
        args.insert(args.begin(), {"--framedump", here(c.folder)});
        std::string output;
        EXPECT_EQ(run_program(dir, args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=10", "TESSERA_FRAMEDUMP_PIXELS=1"}),
                              &output),
                  1)
            << output;
        EXPECT_NE(output.find(here(c.said)), std::string::npos) << output;
        const std::string stop = "no further frames are dumped";
        EXPECT_EQ(output.find(stop), output.rfind(stop)) << "said more than once\n" << output;
        if (c.folder != "/proc") {
            EXPECT_EQ(output.find("files a frame"), std::string::npos) << output;
        }
        EXPECT_NE(last_line(output).find("exit status 1: the frame dump could not be written"), std::string::npos)
            << output;
        EXPECT_EQ(read_all(dir.file("frames")), "the player's file");
    }
}

TEST(FramedumpProgram, SnapshotSeriesAndSingleFile) {
    struct Case {
        const char* label;
        std::vector<std::string> env;
        int frames;
        std::vector<std::string> series;  // names in the series folder
        bool single;                      // the single file exists
    };
    const Case cases[] = {
        {"step 0 means 60", {"TESSERA_FRAME_BMP_STEP=0", "TESSERA_FRAME_BMP_START=100"}, 230,
         {"frame_000100.bmp", "frame_000160.bmp", "frame_000220.bmp"}, false},
        {"end stops the series", {"TESSERA_FRAME_BMP_STEP=10", "TESSERA_FRAME_BMP_END=25"}, 60,
         {"frame_000000.bmp", "frame_000010.bmp", "frame_000020.bmp"}, false},
        {"single file before the 60th presented frame", {"TESSERA_FRAME_BMP=one.bmp"}, 40, {}, false},
        {"single file at the 60th presented frame", {"TESSERA_FRAME_BMP=one.bmp"}, 90, {}, true},
        {"single file at a chosen frame", {"TESSERA_FRAME_BMP=one.bmp", "TESSERA_FRAME_BMP_FRAME=20"}, 30, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        present_every_frame(dir);
        os_make_directory(dir.file("series").c_str());
        std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=" + std::to_string(c.frames)});
        for (const std::string& e : c.env) env.push_back(e.starts_with("TESSERA_FRAME_BMP=") ? "TESSERA_FRAME_BMP=" + dir.file("one.bmp") : e);
        if (!c.series.empty()) env.push_back("TESSERA_FRAME_BMP_DIR=" + dir.file("series"));
        std::string output;
        ASSERT_EQ(run_program(dir, rom_args(dir), env, &output), 0) << output;
        EXPECT_EQ(folder_names(dir.file("series")), c.series);
        EXPECT_EQ(os_is_regular_file(dir.file("one.bmp").c_str()), c.single);
        for (const std::string& f : c.series) {
            RgbPicture p;
            std::string why;
            EXPECT_TRUE(python_read_bmp(dir.file(("series/" + f).c_str()), &p, &why)) << why;
            EXPECT_EQ(p.width, 256);
        }
    }
}

// A script's dump on a test ROM: "ok", the bundle's picture as the machine
// renders it, and "not written" into a folder that is not there.
TEST(StateDumpProgram, ScriptBundleOfATestRom) {
    std::string rom = headless_rom_path("peterlemon/misc/HelloWorld.sfc");
    if (rom.empty()) GTEST_SKIP() << "test ROMs not found";
    TempDir dir;
    os_make_directory(dir.file("dumps").c_str());
    write_all(dir.file("script.txt"), "wait 119\ndump hello\nquit\n");
    std::vector<std::string> args = rom_run(dir, rom);
    args.insert(args.begin(), {"--script", dir.file("script.txt")});
    std::string output;
    ASSERT_EQ(run_program(dir, args, with(kDummyDrivers, {"TESSERA_DUMP_DIR=" + dir.file("dumps")}), &output), 0)
        << output;
    EXPECT_NE(output.find("dump hello ok"), std::string::npos) << output;
    RgbPicture bundle;
    std::string why;
    ASSERT_TRUE(python_read_bmp(dir.file("dumps/hello.fb.bmp"), &bundle, &why)) << why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    headless_run_frames(120, 0, true);
    EXPECT_EQ(picture_count_differing(bundle, headless_picture(), 0), 0u);
    EXPECT_TRUE(picture_matches_png(bundle, (headless_rom_path("peterlemon/misc/HelloWorld.png")).c_str(), "bundle"));
    EXPECT_EQ(os_file_size(dir.file("dumps/hello.fb.bgrx").c_str()), 256 * 224 * 4);

    ASSERT_EQ(run_program(dir, args, with(kDummyDrivers, {"TESSERA_DUMP_DIR=" + dir.file("none")}), &output), 0);
    EXPECT_NE(output.find("dump hello not written"), std::string::npos) << output;
    EXPECT_NE(output.find("state_dump: no folder '" + dir.file("none") + "'"), std::string::npos) << output;
}

}  // namespace
