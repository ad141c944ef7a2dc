// MSU-1 over packs written to a temporary folder: registers, data port,
// tracks with and without a header, mixing, repeat, volume and pack
// auto-detection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/audio/audio_resampler.h"
#include "runtime/audio/msu1.h"
#include "runtime/common/runtime_options.h"
#include "runtime/machine/snes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Frame k of every generated track is (k * 10, -k * 10).
std::vector<uint8_t> track_bytes(int frames, bool header, uint32_t loop_point) {
    std::vector<uint8_t> bytes;
    if (header) {
        bytes = {'M', 'S', 'U', '1'};
        // The loop point follows the four letters with its low byte first, so 0x40000001 is stored
        // as 01 00 00 40. Letters and loop point make 8 bytes, which is the data offset a track
        // with a header must report.
        for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(loop_point >> (8 * i)));
    }
    for (int k = 0; k < frames; k++) {
        // The samples stay exact only while k * 10 fits in 16 bits, up to frame 3276; the longest
        // track made here has 2000 frames.
        int16_t l = static_cast<int16_t>(k * 10), r = static_cast<int16_t>(-k * 10);
        bytes.push_back(static_cast<uint8_t>(l));
        bytes.push_back(static_cast<uint8_t>(l >> 8));
        bytes.push_back(static_cast<uint8_t>(r));
        bytes.push_back(static_cast<uint8_t>(r >> 8));
    }
    return bytes;
}

// Drives one shared unit through its register, mix and snapshot calls. Tests write their pack with
// put, then call init, which opens a fresh session on the static unit, and only then select and
// start a track. Every test gets its own folder, while the unit, the options and the host rate are
// process-wide and are put back in TearDown.
class Msu1Test : public ::testing::Test {
protected:
    // The unit for the process, as the machine keeps its own; its mix
    // buffer outlives every initialisation.
    static inline Msu1 msu{};
    // At 44100 Hz one output frame takes exactly one track frame, so tests can expect output frame
    // i to hold i * 10 without interpolation.
    void SetUp() override { g_host_audio_rate = 44100.0; }
    void TearDown() override {
        // The option is cleared before msu1_init because an empty value is what leaves the static
        // unit inactive; in the other order it would keep this test's pack.
        g_runtime_options.msu1.clear();
        msu1_init(&msu);
        g_host_audio_rate = 32040.0;
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = fopen((dir + "/" + name).c_str(), "wb");
        // A failed ASSERT returns from put only: the test is marked as failed but its body carries
        // on.
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::string init(const std::string& value) {
        g_runtime_options.msu1 = value;
        testing::internal::CaptureStdout();
        msu1_init(&msu);
        return testing::internal::GetCapturedStdout();
    }
    void select(uint16_t track) {
        // The track number goes out as two byte writes, low byte first: 258 (0x0102) writes 2 and
        // then 1.
        msu1_write_register(&msu, 0x2004, track & 0xFF);
        msu1_write_register(&msu, 0x2005, track >> 8);
    }
    uint8_t status() { return msu1_read_register(&msu, 0x2000); }
    std::vector<int16_t> mix(int frames) {
        // msu1_mix adds to what the block holds, so it starts at zero to leave the track alone.
        // Left samples sit at even indices and right samples at odd ones.
        std::vector<int16_t> block(2 * frames, 0);
        msu1_mix(&msu, block.data(), frames);
        return block;
    }

    TempDir temp;
    // Must stay declared after temp, since members are initialised in that order and this one
    // reads temp.path.
    const std::string dir = temp.path;
};

TEST_F(Msu1Test, SwitchAndBasePath) {
    EXPECT_EQ(init(""), "");
    EXPECT_FALSE(msu1_active(&msu));
    EXPECT_EQ(msu1_read_register(&msu, 0x2002), 0) << "inactive reads 0";

    EXPECT_EQ(init("AUTO"), "[MSU-1] enabled: base='(awaiting ROM path)'\n");
    EXPECT_FALSE(msu1_active(&msu));
    msu1_set_rom_path(&msu, "games/title.sfc");
    EXPECT_TRUE(msu1_active(&msu));
    EXPECT_STREQ(msu.base_path, "games/title");
    msu1_set_rom_path(&msu, "other/rom.sfc");
    EXPECT_STREQ(msu.base_path, "games/title") << "set once";

    // Only a dot after the last slash or backslash starts an extension, and only the last
    // extension goes: dir.v2/rom stays whole, while rom.tar.sfc becomes rom.tar.
    struct { const char* rom; const char* base; } cases[] = {
        {"dir.v2/rom", "dir.v2/rom"},
        {"c:\\games.x\\rom", "c:\\games.x\\rom"},
        {"c:\\games\\rom.smc", "c:\\games\\rom"},
        {"rom.tar.sfc", "rom.tar"},
    };
    for (const auto& c : cases) {
        // The base is accepted once per initialisation, so without this call every row after the
        // first would still see the first row's base.
        init("on");
        msu1_set_rom_path(&msu, c.rom);
        EXPECT_STREQ(msu.base_path, c.base) << c.rom;
    }

    std::string base = dir + "/pack";
    EXPECT_EQ(init(base), "[MSU-1] enabled: base='" + base + "'\n");
    EXPECT_TRUE(msu1_active(&msu));
}

TEST_F(Msu1Test, IdentityStatusAndDataPort) {
    std::vector<uint8_t> data(300);
    // Byte 299 becomes 2093 & 0xFF = 45, which is not zero, so reading the last byte can be told
    // from the 0 returned past the end.
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7);
    put("pack.msu", data);
    init(dir + "/pack");
    const char identity[] = "S-MSU1";
    for (int i = 0; i < 6; i++) EXPECT_EQ(msu1_read_register(&msu, 0x2002 + i), identity[i]);
    EXPECT_EQ(status(), 0x01) << "revision 1, nothing else";

    EXPECT_EQ(msu1_read_register(&msu, 0x2001), 0);
    EXPECT_EQ(msu1_read_register(&msu, 0x2001), 7);
    // Seek to 0x12B (299), the last byte, then past the end.
    msu1_write_register(&msu, 0x2000, 0x2B);
    msu1_write_register(&msu, 0x2001, 0x01);
    msu1_write_register(&msu, 0x2002, 0x00);
    msu1_write_register(&msu, 0x2003, 0x00);
    EXPECT_EQ(msu1_read_register(&msu, 0x2001), static_cast<uint8_t>(299 * 7));
    EXPECT_EQ(msu1_read_register(&msu, 0x2001), 0) << "end of file";
    // Register 0x2002 is skipped because it still holds 0 from the previous seek. The write to
    // 0x2003 completes the seek to byte 2, which holds 2 * 7 = 14, and shows that reading past the
    // end does not block later seeks.
    msu1_write_register(&msu, 0x2000, 0x02);
    msu1_write_register(&msu, 0x2001, 0x00);
    msu1_write_register(&msu, 0x2003, 0x00);
    EXPECT_EQ(msu1_read_register(&msu, 0x2001), 14);
}

TEST_F(Msu1Test, MissingDataFileReadsZero) {
    init(dir + "/pack");
    EXPECT_EQ(msu1_read_register(&msu, 0x2001), 0);
    put("pack.msu", {1, 2, 3});
    EXPECT_EQ(msu1_read_register(&msu, 0x2001), 0) << "not retried until the next initialisation";
    init(dir + "/pack");
    EXPECT_EQ(msu1_read_register(&msu, 0x2001), 1);
}

TEST_F(Msu1Test, TrackSelectPlayAndMissingTrack) {
    put("pack-1.pcm", track_bytes(100, true, 0));
    put("pack-258.pcm", track_bytes(10, false, 0));
    init(dir + "/pack");

    select(3);
    EXPECT_EQ(status(), 0x09) << "missing bit";
    msu1_write_register(&msu, 0x2007, 0x01);
    EXPECT_EQ(status() & 0x10, 0) << "a missing track cannot start";

    select(1);
    EXPECT_EQ(status(), 0x01);
    EXPECT_EQ(msu.data_offset, 8u);
    // Bit 0 starts playback and bit 1 asks for repeat. Status then reads 0x31: revision 0x01,
    // playing 0x10 and repeat 0x20.
    msu1_write_register(&msu, 0x2007, 0x03);
    EXPECT_EQ(status(), 0x31) << "playing and repeat";
    msu1_write_register(&msu, 0x2007, 0x00);
    EXPECT_EQ(status(), 0x01);

    select(258);  // high byte 1, low byte 2
    EXPECT_EQ(msu.track, 258);
    EXPECT_EQ(status(), 0x01);
    // Without a header the samples begin at byte 0 and the loop point falls back to the first
    // frame.
    EXPECT_EQ(msu.data_offset, 0u);
    EXPECT_EQ(msu.loop_point, 0u);
}

TEST_F(Msu1Test, PipesAndFoldersInThePackAreMissingFiles) {
    // Opening a pipe for reading would wait for a writer under the audio lock.
    ASSERT_EQ(mkfifo((dir + "/pack.msu").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir + "/pack-1.pcm").c_str(), 0600), 0);
    // On Linux fopen can succeed on a directory in read mode, so a non-null handle alone does not
    // prove that a track exists.
    ASSERT_TRUE(fs::create_directory(dir + "/pack-2.pcm"));
    init(dir + "/pack");
    EXPECT_EQ(msu1_read_register(&msu, 0x2001), 0);
    for (uint16_t track : {1, 2}) {
        select(track);
        EXPECT_EQ(status(), 0x09) << track;
        msu1_write_register(&msu, 0x2007, 0x01);
        EXPECT_EQ(status() & 0x10, 0) << track;
    }
}

TEST_F(Msu1Test, MixesFramesAndCarriesAcrossBlocks) {
    put("pack-1.pcm", track_bytes(100, true, 0));
    init(dir + "/pack");
    select(1);
    msu1_write_register(&msu, 0x2007, 0x01);
    std::vector<int16_t> a = mix(5);
    std::vector<int16_t> b = mix(5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(a[2 * i], i * 10);
        EXPECT_EQ(a[2 * i + 1], -i * 10);
        EXPECT_EQ(b[2 * i], (i + 5) * 10) << "continues where the last block stopped";
    }

    msu1_write_register(&msu, 0x2006, 128);
    std::vector<int16_t> c = mix(2);
    // The two blocks above used frames 0 to 9, so this is frame 10 with left sample 100: 12800 /
    // 255 gives 50 in integer division.
    EXPECT_EQ(c[0], 128 * 100 / 255);
    msu1_write_register(&msu, 0x2006, 0);
    std::vector<int16_t> silent = mix(10);
    for (int16_t v : silent) EXPECT_EQ(v, 0);
    msu1_write_register(&msu, 0x2006, 255);
    // Frames 10 and 11 went to the block at volume 128 and frames 12 to 21 to the silent one, so
    // frame 22 comes next, with 220.
    std::vector<int16_t> d = mix(1);
    EXPECT_EQ(d[0], 220) << "volume 0 still advanced the track";

    // The mix adds to the block and clamps.
    std::vector<int16_t> loud(2, 32760);
    // Frame 23 adds 230 to 32760; the sum 32990 exceeds the 16-bit range and would turn negative
    // if it wrapped.
    msu1_mix(&msu, loud.data(), 1);
    EXPECT_EQ(loud[0], 32767);
}

TEST_F(Msu1Test, HeaderlessTrackLoopsToItsFirstFrame) {
    put("pack-2.pcm", track_bytes(6, false, 0));
    init(dir + "/pack");
    select(2);
    msu1_write_register(&msu, 0x2007, 0x03);
    std::vector<int16_t> out = mix(10);
    const int expected[10] = {0, 10, 20, 30, 40, 50, 0, 10, 20, 30};
    for (int i = 0; i < 10; i++) EXPECT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_EQ(msu.playing, 1);
}

TEST_F(Msu1Test, RepeatResumesAtTheLoopPointAndEndStops) {
    // Eight frames with loop point 2: after frame 7 (70) playback resumes at frame 2 (20), not at
    // the start.
    put("pack-1.pcm", track_bytes(8, true, 2));
    init(dir + "/pack");
    select(1);
    msu1_write_register(&msu, 0x2007, 0x03);
    std::vector<int16_t> out = mix(12);
    const int looped[12] = {0, 10, 20, 30, 40, 50, 60, 70, 20, 30, 40, 50};
    for (int i = 0; i < 12; i++) EXPECT_EQ(out[2 * i], looped[i]) << i;

    // Selecting the same track again rewinds it to frame 0, so the run without repeat starts from
    // 0 and not from where the loop stood.
    select(1);
    msu1_write_register(&msu, 0x2007, 0x01);
    out = mix(12);
    for (int i = 0; i < 12; i++) EXPECT_EQ(out[2 * i], i < 8 ? i * 10 : 0) << i;
    EXPECT_EQ(msu.playing, 0) << "the end of the track stops playback";
    EXPECT_EQ(status() & 0x10, 0);
}

TEST_F(Msu1Test, LoopOffsetIsNotCutTo32Bits) {
    // Loop point 0x40000001 frames lies 4 GB + 4 bytes in; cut to 32 bits it
    // would land on frame 1.
    put("pack-1.pcm", track_bytes(4, true, 0x40000001u));
    init(dir + "/pack");
    select(1);
    msu1_write_register(&msu, 0x2007, 0x03);
    std::vector<int16_t> out = mix(8);
    // The four real frames fill outputs 0 to 3. The loop target lies past the end of the file, so
    // the rest stays silent and playback stops; an offset cut to 32 bits would give 10 at output
    // 4.
    for (int i = 4; i < 8; i++) EXPECT_EQ(out[2 * i], 0) << i;
    EXPECT_EQ(msu.playing, 0);
}

TEST_F(Msu1Test, HostRateSetsTheTrackStep) {
    put("pack-1.pcm", track_bytes(2000, true, 0));
    init(dir + "/pack");
    select(1);
    msu1_write_register(&msu, 0x2007, 0x01);
    g_host_audio_rate = 48000.0;
    mix(800);
    // The file position counts frames fetched, past the 8-byte header at 4 bytes each. Frames
    // fetched but not yet used are in carry_count, so the difference is what was consumed: 800 *
    // 44100 / 48000 = 735.
    long frames_read = (ftell(msu.pcm_file) - 8) / 4;
    EXPECT_EQ(frames_read - msu.carry_count, 735);
    std::vector<int16_t> next = mix(1);
    // The position may fall between two frames, so the expected value adds the fraction in
    // mix_phase; the tolerance of 10 is the step between neighbouring frames.
    EXPECT_NEAR(next[0], 7350 + msu.mix_phase * 10, 10);
}

TEST_F(Msu1Test, AutoDetectsThePackWithMostTracks) {
    struct Case {
        std::vector<const char*> files;
        const char* prefix;  // null: the base stays the directory
        int count;
    };
    const Case cases[] = {
        {{"a-1.pcm", "a-2.pcm", "b-1.pcm"}, "a", 2},
        {{"b-1.pcm", "a-1.pcm"}, "a", 1},                   // tie: first listed
        {{"z-1.PCM", "z-22.pcm", "y-1.pcm", "y.pcm"}, "z", 2},  // any case
        {{"x.pcm", "x-.pcm", "notes.txt", "-1.pcm"}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files[0]);
        std::error_code ec;
        // Leftover files would change the counts: a-2.pcm from the first row would give the second
        // row two tracks for a instead of one.
        fs::remove_all(dir, ec);
        fs::create_directories(dir);
        for (const char* f : c.files) put(f, {0});
        // The doubled slash checks both outcomes: a detected base is joined with a single slash,
        // while a base with no tracks found keeps the value exactly as given.
        std::string out = init(dir + "//");
        if (c.prefix) {
            std::string base = dir + "/" + c.prefix;
            EXPECT_STREQ(msu.base_path, base.c_str());
            EXPECT_NE(out.find("[MSU-1] pack base auto-detected: " + base + " (" + std::to_string(c.count) +
                               " tracks)\n"),
                      std::string::npos)
                << out;
        } else {
            EXPECT_STREQ(msu.base_path, (dir + "//").c_str());
            EXPECT_EQ(out.find("auto-detected"), std::string::npos);
        }
    }
}

// A snapshot puts the data port back and, when a look-ahead selected
// another track, the track where it stood; a track left alone keeps the
// position the mixing reached (that sound was already played).
TEST_F(Msu1Test, SnapshotUndoesLookAheadFrames) {
    // Byte i holds i + 1, so the value read tells the position of the data port.
    std::vector<uint8_t> data(64);
    for (int i = 0; i < 64; i++) data[i] = (uint8_t)(i + 1);
    put("pack.msu", data);
    put("pack-1.pcm", track_bytes(1000, true, 0));
    put("pack-2.pcm", track_bytes(1000, true, 0));
    init(dir + "/pack");
    select(1);
    msu1_write_register(&msu, 0x2007, 1);
    mix(100);
    EXPECT_EQ(msu1_read_register(&msu, 0x2001), 1);
    Msu1Snapshot snapshot;
    msu1_snapshot_export(&msu, &snapshot);

    struct Case {
        const char* look_ahead;
        bool change_track;
        uint8_t next_data;  // the next byte of the data port
        int16_t next_left;  // the first sample the next block mixes
    };
    // The rows run in order and build on each other. The first snapshot stands at data byte 1 and
    // frame 100; the look-ahead mixes to frame 200, which is kept, so 2000 follows. The next
    // snapshot stands at data byte 2 and frame 201, and the track change makes the import return
    // there, giving 3 and 2010.
    const Case cases[] = {{"reads the data port and plays on", false, 2, 2000}, {"selects track 2", true, 3, 2010}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look_ahead);
        msu1_read_register(&msu, 0x2001);
        msu1_read_register(&msu, 0x2001);
        if (c.change_track) {
            select(2);
            // Changed so that the check for 255 below proves the import restores the volume along
            // with the track.
            msu1_write_register(&msu, 0x2006, 7);
        }
        mix(100);  // what the device played meanwhile
        msu1_snapshot_import(&msu, &snapshot);
        EXPECT_EQ(msu1_read_register(&msu, 0x2001), c.next_data) << "the data port continues where it stood";
        EXPECT_EQ(msu.track, 1);
        EXPECT_EQ(msu.volume, 255);
        EXPECT_EQ(status() & 0x10, 0x10) << "still playing";
        EXPECT_EQ(mix(1)[0], c.next_left);
        // Taken after the checks have read one data byte and mixed one frame, so the next row
        // starts one step further on.
        msu1_snapshot_export(&msu, &snapshot);
    }
}

}  // namespace
