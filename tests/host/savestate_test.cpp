// Save-state images and files: exact resume on real programs (in memory,
// through a file, inside the envelope), the versions read, the refusals
// that must leave the machine untouched, the envelope, slot paths, the
// published slot file, the thumbnail format and the saves folder's lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/saves/battery_ram.h"
#include "host/saves/save_names.h"
#include "host/saves/saves_lock.h"
#include "host/saves/savestate.h"
#include "host/saves/savestate_envelope.h"
#include "host/saves/savestate_thumbnail.h"
#include "runtime/common/os.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_state.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/snes_settings.h"
#include "tests/host/machine_state_support.h"
#include "tests/support/child_process.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

namespace {

// The installed GameInfo with a state identity, for as long as it lives.
struct TitleIdentity {
    // Members initialise in declaration order, so the old pointer is stored here before the
    // constructor body replaces it.
    GameInfo* saved = g_game_info;
    GameInfo info;
    // Copies the installed GameInfo by value, so every field but the identity stays as it was;
    // g_game_info must point at something. The global then points into this object, which
    // therefore has to stay at one address for its whole life. Tests that need it only sometimes
    // hold it in a unique_ptr.
    explicit TitleIdentity(const char* (*identity)()) : info(*g_game_info) {
        info.state_identity = identity;
        g_game_info = &info;
    }
    // Puts back what the constructor found. Nested identities must end in reverse order, which
    // scopes give: an inner one restores the outer one, not the title's own.
    ~TitleIdentity() { g_game_info = saved; }
};

// Functions rather than plain strings, because state_identity is a function pointer that yields
// the text.
const char* lumen_identity() { return "lumen-drift-1"; }
const char* other_identity() { return "another-game"; }

// Two passes: a null buffer asks for the length, then the real call must write exactly that many
// bytes. Whether the result is a bare image or an envelope depends on the identity installed at
// the time. EXPECT is used because ASSERT cannot return from a function that has a value.
std::vector<uint8_t> save_image() {
    uint64_t length = savestate_save_memory(nullptr, 0);
    std::vector<uint8_t> image(length);
    EXPECT_EQ(savestate_save_memory(image.data(), image.size()), length);
    return image;
}

// A missing file and an empty one both give an empty vector, so a caller that needs the file to
// exist has to check for that itself.
std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

// Creates the file or replaces its whole content. The ASSERT leaves only this helper, so the
// calling test goes on after a failed open.
void write_state_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The order matters: resume_case_name uses the value as an index into its array of route names.
enum class Route { kMemory, kFile, kEnvelope };

struct ResumeCase {
    const char* rom;
    Route route;
};

// Test names may hold only letters, digits and underscores, so the folder and everything from the
// first dot are dropped: "a/b/Tune.sfc" by file becomes "Tune_file". With no slash, find_last_of
// gives npos and npos + 1 wraps to 0, which keeps the whole name. Two ROMs with the same base name
// would collide.
std::string resume_case_name(const ::testing::TestParamInfo<ResumeCase>& info) {
    std::string rom = info.param.rom;
    std::string name = rom.substr(rom.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    const char* route[] = {"memory", "file", "envelope"};
    return name + "_" + route[(int)info.param.route];
}

class SaveStateResume : public ::testing::TestWithParam<ResumeCase> {};

// Saved at frame 120, the next 60 frames of the resumed machine equal the
// uninterrupted ones: work RAM, video RAM, audio RAM, the picture and
// every sound sample.
TEST_P(SaveStateResume, ResumesExactly) {
    const ResumeCase& c = GetParam();
    std::string why;
    if (!boot_or_skip(c.rom, &why)) GTEST_SKIP() << why;
    TempDir dir;
    std::unique_ptr<TitleIdentity> identity;
    // Lives until the end of the test, because the load must see the same identity as the save: an
    // envelope is only opened under the identity it was written with.
    if (c.route == Route::kEnvelope) identity = std::make_unique<TitleIdentity>(lumen_identity);
    run_and_record(120);
    std::string path = dir.file("state.sav");
    std::vector<uint8_t> image;
    if (c.route == Route::kFile) ASSERT_TRUE(savestate_save_file(path.c_str()));
    else image = save_image();
    if (c.route == Route::kEnvelope) {
        // Without this check the envelope route could pass on a bare image and prove nothing about
        // the envelope.
        ASSERT_EQ(memcmp(image.data(), "KXGUARD", 7), 0);
    }

    // Running on past the save point gives the reference and also moves the machine away from the
    // saved state, so the load has something to undo. Both runs take the same arguments and so
    // should differ in nothing.
    RunRecord uninterrupted = run_and_record(60, 120);
    uint64_t generation = snes_state_generation();
    if (c.route == Route::kFile) ASSERT_TRUE(savestate_load_file(path.c_str()));
    else ASSERT_TRUE(savestate_load_memory(image.data(), image.size()));
    // An accepted load raises the generation by exactly one; the refusal tests below require it to
    // stay put.
    EXPECT_EQ(snes_state_generation(), generation + 1);
    RunRecord resumed = run_and_record(60, 120);
    EXPECT_EQ(resumed.wram, uninterrupted.wram);
    EXPECT_EQ(resumed.vram, uninterrupted.vram);
    EXPECT_EQ(resumed.aram, uninterrupted.aram);
    EXPECT_EQ(resumed.picture, uninterrupted.picture);
    // The size check reports a length mismatch in numbers; the comparison after it only says
    // whether the samples agree.
    EXPECT_EQ(resumed.audio.size(), uninterrupted.audio.size());
    EXPECT_TRUE(resumed.audio == uninterrupted.audio);
    // Two empty recordings would compare equal, so sound must really have been produced.
    EXPECT_FALSE(uninterrupted.audio.empty());
}

// Crosses each ROM with the three routes, so one ROM added to kResumeRoms brings three tests.
std::vector<ResumeCase> resume_cases() {
    std::vector<ResumeCase> cases;
    for (const char* rom : kResumeRoms)
        for (Route route : {Route::kMemory, Route::kFile, Route::kEnvelope}) cases.push_back({rom, route});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Roms, SaveStateResume, ::testing::ValuesIn(resume_cases()), resume_case_name);

// ---- Images on the demo ROM ----

class SaveStateImage : public ::testing::Test {
protected:
    // Skipping here also skips the test body. The 90 frames take the machine well past its boot
    // state before anything is saved. AnotherCartridgesStateIsRefused calls this again by hand to
    // get the demo back.
    void SetUp() override {
        std::string why;
        if (!boot_or_skip("demo", &why)) GTEST_SKIP() << why;
        run_and_record(90);
    }
};

// Scans byte by byte, since records need not be aligned, and returns the first match. Adding 4 to
// i, rather than subtracting it from the size, keeps images shorter than a tag from wrapping the
// unsigned bound. Callers index with the result directly, so the tag has to be present.
size_t find_tag(const std::vector<uint8_t>& image, const char* tag) {
    for (size_t i = 0; i + 4 <= image.size(); i++)
        if (!memcmp(&image[i], tag, 4)) return i;
    return std::string::npos;
}

// Little-endian: the bytes 34 12 00 00 give 0x1234. The top byte is widened to unsigned first,
// since shifting a value of 0x80 or more by 24 would run into the sign bit of an int.
uint32_t get_u32(const uint8_t* b) { return (uint32_t)b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24; }

// Where the 96-byte timing block of a current image starts: after the
// raster journal and the cartridge's save RAM.
size_t timing_offset(const std::vector<uint8_t>& image) {
    // A record is a 4-byte tag, a 4-byte payload length and the payload. With the tag at 1000, a
    // payload of 20 and 8192 bytes of save RAM, the timing block starts at 1000 + 8 + 20 + 8192 =
    // 9220. The save RAM size comes from the running cartridge, so the image must belong to it.
    size_t journal = find_tag(image, "PPUJ");
    return journal + 8 + get_u32(&image[journal + 4]) + g_snes->cart->sram_size;
}

// The timing block follows the layout of Snes from hpos on, so a field's place in the block is its
// struct offset minus that of hpos. T decides how many bytes are overwritten; callers cast the
// value to the field's own width so that its neighbours stay intact.
template <typename T>
void put_timing_field(std::vector<uint8_t>& image, size_t field_offset, T value) {
    memcpy(&image[timing_offset(image) + field_offset - offsetof(Snes, hpos)], &value, sizeof value);
}

// Rewrites only the version number in bytes 4 to 7, low byte first; the body keeps the layout it
// had. The image is taken by value, so the caller's copy is not changed.
std::vector<uint8_t> with_version(std::vector<uint8_t> image, uint32_t version) {
    for (int i = 0; i < 4; i++) image[4 + i] = (uint8_t)(version >> (8 * i));
    return image;
}

// Keeps the first length bytes; length must not exceed the image's size.
std::vector<uint8_t> cut(const std::vector<uint8_t>& image, size_t length) {
    return std::vector<uint8_t>(image.begin(), image.begin() + (long)length);
}

TEST_F(SaveStateImage, RefusedImagesLeaveTheMachineUnchanged) {
    std::vector<uint8_t> good = save_image();
    struct Case {
        std::string what;
        std::vector<uint8_t> image;
    };
    std::vector<Case> cases;
    // The header is 8 bytes, magic and version. Lengths 0, 4 and 7 cut into it, 8 leaves a header
    // without a body, and the rest end inside the body: one within the timing block, the last just
    // one byte short.
    for (size_t length : {(size_t)0, (size_t)4, (size_t)7, (size_t)8, (size_t)100, (size_t)40000, good.size() / 2,
                          timing_offset(good) + 10, good.size() - 600, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(length), cut(good, length)});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte too long", longer});
    for (uint32_t version : {5u, 6u, 7u, 8u, 9u, 10u, 11u, kStateVersionCurrent + 1})
        cases.push_back({"a current body under version " + std::to_string(version), with_version(good, version)});
    // The vector is reused for both magics; push_back copies it, so the second memcpy does not
    // touch the case already stored.
    std::vector<uint8_t> magic = good;
    memcpy(magic.data(), "SLP1", 4);
    cases.push_back({"the DSP-1 magic", magic});
    memcpy(magic.data(), "XXXX", 4);
    cases.push_back({"no magic", magic});
    // From here the length and the tags are right and a single value is out of range, so the
    // refusal has to come from checking the values themselves.
    std::vector<uint8_t> beam = good;
    put_timing_field(beam, offsetof(Snes, vpos), (uint16_t)0xFFFF);
    cases.push_back({"line $FFFF", beam});
    // 0x200 is the first value that needs a tenth bit. 0x1FF, one less, is accepted in
    // TimersPastTheLineDoNotStretchAFrame.
    std::vector<uint8_t> timer = good;
    put_timing_field(timer, offsetof(Snes, htime), (uint16_t)0x200);
    cases.push_back({"a 10-bit H timer", timer});
    // Changes the first letter of the tag, so the record has its full length but no longer its
    // name.
    std::vector<uint8_t> bridge = good;
    bridge[find_tag(bridge, "XBRG")] = 'Y';
    cases.push_back({"a damaged bridge record", bridge});
    {
        // The identity is installed only while the image is made. It is gone again before the
        // loop, so the envelope meets a title that expects bare images.
        TitleIdentity identity(lumen_identity);
        cases.push_back({"an envelope the title does not write", save_image()});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so a refusal that did change something is reported under its
        // own name and does not fail the cases after it.
        uint64_t before = machine_digest(), generation = snes_state_generation();
        EXPECT_FALSE(savestate_load_memory(c.image.data(), c.image.size()));
        EXPECT_EQ(machine_digest(), before);
        EXPECT_EQ(snes_state_generation(), generation);
    }
    // The unaltered image still loads, so the refusals above came from the alterations and not
    // from a machine that refuses everything.
    EXPECT_TRUE(savestate_load_memory(good.data(), good.size()));
}

TEST_F(SaveStateImage, EnvelopeRefusalsLeaveTheMachineUnchanged) {
    TitleIdentity identity(lumen_identity);
    std::vector<uint8_t> good = save_image();
    // The length at byte 8 counts the image alone, without the envelope's own bytes. Checking it
    // first makes sure that the flips below hit the fields they are named after.
    ASSERT_EQ(get_u32(&good[8]) + kEnvelopeExtraBytes, good.size());
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh copy of the good envelope and carries one fault. XOR with a
    // single bit is certain to change the byte, whatever it held; here it moves the stated length
    // by 4.
    std::vector<uint8_t> damaged = good;
    damaged[8] ^= 0x04;
    cases.push_back({"a flipped bit in the length", damaged});
    damaged = good;
    damaged.back() ^= 0x10;
    cases.push_back({"a flipped bit in the CRC", damaged});
    damaged = good;
    damaged[20] ^= 0x01;
    cases.push_back({"a flipped bit in the identity", damaged});
    damaged = good;
    // Byte 5000 lies beyond the 48 bytes in front of the image, so no field of the envelope itself
    // is altered.
    damaged[5000] ^= 0x01;
    cases.push_back({"a flipped bit in the image", damaged});
    damaged = good;
    damaged.push_back(0);
    cases.push_back({"one byte longer", damaged});
    cases.push_back({"cut short", cut(good, good.size() - 1)});
    {
        TitleIdentity other(other_identity);
        cases.push_back({"another game's identity", save_image()});
    }
    {
        // A copy without an identity makes save_image write no envelope. The global has to be put
        // back before bare leaves its scope, both to keep it from dangling and so that the loop
        // below loads under the lumen identity again.
        GameInfo bare = *g_game_info;
        bare.state_identity = nullptr;
        GameInfo* saved = g_game_info;
        g_game_info = &bare;
        cases.push_back({"a bare image", save_image()});
        g_game_info = saved;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t before = machine_digest();
        EXPECT_FALSE(savestate_load_memory(c.image.data(), c.image.size()));
        EXPECT_EQ(machine_digest(), before);
    }
    EXPECT_TRUE(savestate_load_memory(good.data(), good.size()));
}

// A state of another cartridge (no save RAM) is refused by its length.
TEST_F(SaveStateImage, AnotherCartridgesStateIsRefused) {
    std::string why;
    if (!boot_or_skip("peterlemon/audio-demos/Twinkle.sfc", &why)) GTEST_SKIP() << why;
    run_and_record(30);
    ASSERT_EQ(g_snes->cart->sram_size, 0u);
    std::vector<uint8_t> other = save_image();
    // Boots the demo again, so the digest and the load are those of a cartridge that has save RAM,
    // while the image was made without any.
    SetUp();
    uint64_t before = machine_digest();
    EXPECT_FALSE(savestate_load_memory(other.data(), other.size()));
    EXPECT_EQ(machine_digest(), before);
}

// The body as written at an older version, behind its header.
std::vector<uint8_t> image_at_version(uint32_t version) {
    // The version is a setting shared by all serializing, so the counting pass and the writing
    // pass must both run under it, and it is set back to 0 before anything else is saved. Counting
    // first gives the buffer its exact size; out.error would show that the second pass wanted more
    // than the first had counted.
    snes_set_state_version(version);
    StateStream counter = state_stream_size_counter();
    snes_serialize(g_snes, &counter);
    std::vector<uint8_t> image(8 + counter.pos);
    memcpy(image.data(), "SLTR", 4);
    StateStream out = state_stream_memory(image.data() + 8, counter.pos, true);
    snes_serialize(g_snes, &out);
    snes_set_state_version(0);
    EXPECT_FALSE(out.error);
    return with_version(image, version);
}

// Version 7 as first written: a 216-byte DMA block and a 40-byte timing block.
std::vector<uint8_t> legacy_version_7(const std::vector<uint8_t>& v7) {
    // In this layout the DMA block is the 222 bytes right before the PPU0 tag. The older block is
    // built from its first 208 bytes, the 5 bytes at 210 to 214 and 3 zero bytes, 216 in all;
    // bytes 208, 209 and 215 to 221 are dropped.
    size_t dma = find_tag(v7, "PPU0") - 222;
    std::vector<uint8_t> out(v7.begin(), v7.begin() + (long)dma + 208);
    out.insert(out.end(), v7.begin() + (long)dma + 210, v7.begin() + (long)dma + 215);  // budget, busy
    out.insert(out.end(), 3, 0);
    // The same sum as in timing_offset, but from the PPU0 record: at version 7 the save RAM
    // follows that record directly.
    size_t timing = find_tag(v7, "PPU0") + 8 + get_u32(&v7[find_tag(v7, "PPU0") + 4]) + g_snes->cart->sram_size;
    out.insert(out.end(), v7.begin() + (long)dma + 222, v7.begin() + (long)timing);
    const uint8_t* t = &v7[timing];
    // Packs the 96-byte block into 40. The first 26 bytes stay, 80 goes to 26, 82 to 27, 84 and 85
    // to 28 and 29, and 88 to 93 to 32 to 37. The gaps at 30, 31, 38 and 39 stay zero. With the
    // shorter DMA block the whole image loses 6 + 56 = 62 bytes.
    uint8_t b[40] = {};
    memcpy(b, t, 26);
    b[26] = t[80];
    b[27] = t[82];
    memcpy(b + 28, t + 84, 2);
    memcpy(b + 32, t + 88, 6);
    out.insert(out.end(), b, b + 40);
    out.insert(out.end(), v7.begin() + (long)timing + 96, v7.end());
    return out;
}

TEST_F(SaveStateImage, VersionsSixToTwelveLoad) {
    for (uint32_t version = kSavestateVersionOldest; version <= kStateVersionCurrent; version++) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> image = image_at_version(version);
        // Moves the machine on, so each load has to bring it back from a different state.
        run_and_record(5);
        EXPECT_TRUE(savestate_load_memory(image.data(), image.size()));
    }
    std::vector<uint8_t> legacy = legacy_version_7(image_at_version(7));
    // Read before the machine runs on. Getting the same value back after the load shows that the
    // packed timing block was unpacked into the right fields.
    uint16_t vtime = g_snes->vtime;
    run_and_record(5);
    ASSERT_TRUE(savestate_load_memory(legacy.data(), legacy.size()));
    EXPECT_EQ(g_snes->vtime, vtime);
}

// H and V timer values the beam never meets are accepted and simply never
// fire: the next frame takes one frame's time.
TEST_F(SaveStateImage, TimersPastTheLineDoNotStretchAFrame) {
    // 0x1FF is 511, the largest 9-bit value, while a line has about 340 dots and a frame at most
    // 312 lines. Both interrupts are switched on as well, since a timer that is off could not hold
    // up a frame.
    std::vector<uint8_t> image = save_image();
    put_timing_field(image, offsetof(Snes, htime), (uint16_t)0x1FF);
    put_timing_field(image, offsetof(Snes, vtime), (uint16_t)0x1FF);
    put_timing_field(image, offsetof(Snes, hirq_enabled), (uint8_t)1);
    put_timing_field(image, offsetof(Snes, virq_enabled), (uint8_t)1);
    ASSERT_TRUE(savestate_load_memory(image.data(), image.size()));
    uint64_t start = g_snes->cpu_state.master_clock;
    snes_run_frame(0);
    // A frame may run somewhat past its nominal length, so the bound is two frames; one that
    // waited for the timers would go beyond it.
    EXPECT_LT(g_snes->cpu_state.master_clock - start, 2ull * kMasterCyclesPerFrame);
}

// Measured with and without an envelope: a larger buffer still returns the length written and not
// its capacity, one byte too few returns 0, and the exact size is enough.
TEST_F(SaveStateImage, MeasuringGivesTheWrittenLength) {
    for (bool guarded : {false, true}) {
        SCOPED_TRACE(guarded);
        std::unique_ptr<TitleIdentity> identity;
        if (guarded) identity = std::make_unique<TitleIdentity>(lumen_identity);
        uint64_t measured = savestate_save_memory(nullptr, 0);
        std::vector<uint8_t> buffer(measured + 100);
        EXPECT_EQ(savestate_save_memory(buffer.data(), buffer.size()), measured);
        EXPECT_EQ(savestate_save_memory(buffer.data(), measured - 1), 0u);
        EXPECT_EQ(savestate_save_memory(buffer.data(), measured), measured);
    }
}

// ---- The envelope ----

TEST(SaveStateEnvelope, IdentityTexts) {
    struct Case {
        const char* identity;
        bool valid;
    };
    // The limit lies between the last two texts: 31 characters are accepted, 32 are not. The
    // wrapped size of a 10-byte image is 10 + 48 in front + 4 behind = 62, whatever the length of
    // the identity; a refused identity gives 0.
    const Case cases[] = {{nullptr, false}, {"", false}, {"a", true}, {"0123456789012345678901234567890", true},
                          {"01234567890123456789012345678901", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity ? c.identity : "(null)");
        EXPECT_EQ(savestate_identity_valid(c.identity), c.valid);
        EXPECT_EQ(savestate_envelope_wrap(nullptr, 0, 10, c.identity), c.valid ? 62u : 0u);
    }
}

TEST(SaveStateEnvelope, WrapAndUnwrap) {
    // The caller places the image at offset 48 beforehand and wrapping fills in the bytes around
    // it, so nothing is moved: 48 in front, 5 of image, 4 behind.
    std::vector<uint8_t> buffer(48 + 5 + 4);
    memcpy(&buffer[48], "image", 5);
    EXPECT_EQ(savestate_envelope_wrap(buffer.data(), buffer.size() - 1, 5, "id"), 0u);
    ASSERT_EQ(savestate_envelope_wrap(buffer.data(), buffer.size(), 5, "id"), buffer.size());
    const uint8_t* out = nullptr;
    uint64_t length = 0;
    ASSERT_TRUE(savestate_envelope_unwrap(buffer.data(), buffer.size(), "id", &out, &length));
    EXPECT_EQ(std::string((const char*)out, length), "image");
    // "ie" has the same length as "id" and differs in the last letter only, so the whole text has
    // to be compared.
    EXPECT_FALSE(savestate_envelope_unwrap(buffer.data(), buffer.size(), "ie", &out, &length));
    EXPECT_FALSE(savestate_envelope_unwrap(buffer.data(), buffer.size(), nullptr, &out, &length));
    const uint8_t bare[] = "SLTRxxxx";
    // Without an identity a bare image passes through, and the result points into the input
    // itself, so it is valid only as long as that buffer. With an identity the same bytes are
    // refused: a title that writes envelopes takes nothing else.
    ASSERT_TRUE(savestate_envelope_unwrap(bare, 8, nullptr, &out, &length));
    EXPECT_EQ(out, bare);
    EXPECT_FALSE(savestate_envelope_unwrap(bare, 8, "id", &out, &length));
    EXPECT_FALSE(savestate_envelope_unwrap(nullptr, 8, nullptr, &out, &length));
}

// ---- Slots ----

// The title's own ROM (rom null) keeps the title's names; another ROM's
// slots, thumbnails and resume file begin with its file name and the start
// of its SHA-256.
TEST(SaveStateSlots, PathsByPrefixTitleIdAndRom) {
    struct Case {
        const char* prefix;
        const char* id;
        const char* title_dir;
        const char* rom;
        int slot;
        const char* path;
    };
    const char* kRomSha = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
    // For the title's own ROM the prefix wins over the title id, the id adds an underscore, and
    // with neither the name is plain. Slot 12 is the quick slot and the one that moves into the
    // title's folder; slot 3 stays in "saves" even when that folder is set. For another ROM the
    // first 8 digits of the hash follow the file name, and both slash and backslash end a folder.
    const Case cases[] = {
        {"save", "lumen", "", nullptr, 0, "saves/save0.sav"},
        {"save", "lumen", "", nullptr, 12, "saves/savequick.sav"},
        {"save", "lumen", "saves/lumen", nullptr, 12, "saves/lumen/savequick.sav"},
        {"save", "lumen", "saves/lumen", nullptr, 3, "saves/save3.sav"},
        {nullptr, "lumen", "", nullptr, 5, "saves/lumen_save5.sav"},
        {nullptr, "lumen", "", nullptr, 12, "saves/lumen_quick.sav"},
        {nullptr, nullptr, "", nullptr, 7, "saves/save7.sav"},
        {nullptr, nullptr, "", nullptr, 12, "saves/quick.sav"},
        {"save", "lumen", "", "/roms/cputest.sfc", 0, "saves/cputest.sfc.fedcba98.save0.sav"},
        {"save", "lumen", "", "C:\\roms\\mode7.smc", 12, "saves/mode7.smc.fedcba98.savequick.sav"},
        {"save", "lumen", "saves/lumen", "/roms/cputest.sfc", 12, "saves/lumen/cputest.sfc.fedcba98.savequick.sav"},
        {"save", "lumen", "", "/roms/save", 1, "saves/save.fedcba98.save1.sav"},
        {"save", "lumen", "", "/roms/lumen", 1, "saves/lumen.fedcba98.save1.sav"},
        {nullptr, nullptr, "", "/roms/cputest.sfc", 7, "saves/cputest.sfc.fedcba98.save7.sav"},
    };
    GameInfo* saved = g_game_info;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Zeroed for each case, so nothing but the prefix and the id can shape the name.
        GameInfo info{};
        info.save_prefix = c.prefix;
        info.title_id = c.id;
        g_game_info = &info;
        saves_use_rom(c.rom, c.rom == nullptr, kRomSha);
        snprintf(g_title_saves_dir, sizeof g_title_saves_dir, "%s", c.title_dir);
        char path[64];
        ASSERT_TRUE(savestate_slot_path(c.slot, path, sizeof path));
        EXPECT_STREQ(path, c.path);
        // A capacity of strlen leaves no room for the terminating null, so the call must fail and
        // not cut the path short.
        EXPECT_FALSE(savestate_slot_path(c.slot, path, strlen(c.path)));
    }
    g_game_info = saved;
    // The resume file has one fixed name without the prefix. The title's folder is empty here,
    // left so by the last case above.
    const struct {
        const char* rom;
        const char* path;
    } resume[] = {{nullptr, "saves/resume.sav"}, {"/roms/cputest.sfc", "saves/cputest.sfc.fedcba98.resume.sav"}};
    for (const auto& r : resume) {
        saves_use_rom(r.rom, r.rom == nullptr, kRomSha);
        char path[64];
        ASSERT_TRUE(savestate_resume_path(path, sizeof path));
        EXPECT_STREQ(path, r.path);
    }
    // The ROM choice and the title's folder are global to the process; later tests that save to
    // slots rely on the plain names.
    saves_use_rom(nullptr, true, nullptr);
    g_title_saves_dir[0] = 0;
}

// A save that cannot be published keeps the slot file as it was; a missing
// slot file loads nothing.
TEST_F(SaveStateImage, FailedSlotSaveKeepsTheOldFile) {
    // Slot paths are relative ("saves/..."), so the working directory moves into the temporary
    // folder and is put back at the end.
    TempDir dir;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    ASSERT_TRUE(savestate_slot_save_load(true, 3));
    char path[128];
    ASSERT_TRUE(savestate_slot_path(3, path, sizeof path));
    std::vector<uint8_t> first = read_file(path);
    ASSERT_FALSE(first.empty());
    // Makes the next save differ from the first; otherwise comparing the files could not tell
    // whether the old one was kept.
    run_and_record(10);
    {
        // An image is far larger than 4096 bytes, so writing stops partway. The block ends the
        // limit before the checks and later writes.
        FileSizeLimit full(4096);  // the disk takes no more of the new file
        ASSERT_TRUE(full.set);
        EXPECT_FALSE(savestate_slot_save_load(true, 3));
    }
    EXPECT_EQ(read_file(path), first);
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory("saves", &names));
    // The half-written temporary must be gone too, not merely left unpublished.
    for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
    EXPECT_FALSE(savestate_slot_save_load(false, 4));
    EXPECT_TRUE(savestate_slot_save_load(false, 3));
    ASSERT_EQ(chdir(cwd), 0);
}

// A slot file this run refused to load is kept aside before any save over
// it, under the first free ".refused" name; a failed save puts it back.
// Every failed save is counted for the run's exit status.
TEST_F(SaveStateImage, RefusedSlotIsKeptAsideBeforeASaveOverIt) {
    TempDir dir;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    // The files below are written directly, before any save, so the folder has to be there first.
    ASSERT_EQ(mkdir("saves", 0777), 0);
    char path[128];
    ASSERT_TRUE(savestate_slot_path(5, path, sizeof path));
    const std::string slot = path;
    // A valid image in every respect but its version, which is beyond the current one: the kind of
    // file a newer program would leave.
    const std::vector<uint8_t> newer = with_version(save_image(), kStateVersionCurrent + 4);
    write_state_bytes(slot, newer);
    write_state_bytes(slot + ".thumb", {9});
    write_state_bytes(slot + ".refused", {1, 2, 3});  // an earlier run's: its name is taken
    // The count runs on for the whole process, so the checks below compare against this starting
    // value.
    uint32_t failed = savestate_failed_saves();

    // This refusal is what marks the slot; the saves below act on it.
    EXPECT_FALSE(savestate_slot_save_load(false, 5));
    {
        FileSizeLimit full(4096);  // this save cannot be written whole
        ASSERT_TRUE(full.set);
        EXPECT_FALSE(savestate_slot_save_load(true, 5));
    }
    // Up by one for the failed save alone; the refused load before it is not counted.
    EXPECT_EQ(savestate_failed_saves(), failed + 1);
    EXPECT_EQ(read_file(slot), newer) << "the failed save put the refused state back";
    EXPECT_EQ(read_file(slot + ".thumb"), std::vector<uint8_t>{9});
    // The kept-aside copy was moved back under its old name, so the next free name is still -2.
    EXPECT_FALSE(os_file_exists((slot + ".refused-2").c_str()));

    EXPECT_TRUE(savestate_slot_save_load(true, 5));
    EXPECT_EQ(read_file(slot + ".refused-2"), newer);
    EXPECT_EQ(read_file(slot + ".refused-2.thumb"), std::vector<uint8_t>{9}) << "its picture went with it";
    // The old picture must not stay beside a state it does not show, and this save writes none of
    // its own.
    EXPECT_FALSE(os_file_exists((slot + ".thumb").c_str()));
    EXPECT_EQ(read_file(slot + ".refused"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(savestate_slot_save_load(false, 5)) << "the slot now holds the new save";
    // Kept once: the next save replaces this run's own state as usual.
    EXPECT_TRUE(savestate_slot_save_load(true, 5));
    EXPECT_FALSE(os_file_exists((slot + ".refused-3").c_str()));
    EXPECT_EQ(savestate_failed_saves(), failed + 1);
    ASSERT_EQ(chdir(cwd), 0);
}

// Temporaries of state and thumbnail files left by an interrupted save go
// at start: this version's of the game's own names (another ROM's too) and
// the plain ".tmp" of earlier ones, also beside the files that linked
// states lead to in another folder. A save in progress (another copy's)
// stays, and so does every name that is no state's: a player's, the last
// version's six letters, another folder's plain ".tmp".
TEST(SaveStateFiles, StaleTemporariesAreRemoved) {
    TempDir dir, elsewhere;
    GameInfo game{};
    game.title_id = "lumen";
    game.save_prefix = "save";
    // In the names that go, "save" is followed by digits or "quick", and a ROM's name by eight
    // lower-case hex digits. So "save1x", upper-case digits and an empty ROM name stay.
    // "lumen_save1" stays as well, because this game has a save prefix and does not use its title
    // id in names.
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {temporary_name_of("save0.sav"), true},
        {temporary_name_of("save12.sav.thumb"), true},
        {temporary_name_of("savequick.sav"), true},
        {temporary_name_of("resume.sav"), true},
        {temporary_name_of("autosave.sav"), true},
        {temporary_name_of("game.sfc.0123abcd.save2.sav"), true},
        {temporary_name_of("a.b.sfc.89abcdef.autosave.sav.thumb"), true},
        {"save0.sav.tmp", true},
        {"save3.sav.thumb.tmp", true},
        {"game.sfc.0123abcd.resume.sav.tmp", true},
        {"save0.sav.Q1w2E3.tmp", false},
        {"save0.sav.backup.tmp", false},
        {"save.srm.tmp", false},
        {temporary_name_of("save.srm"), false},
        {"notes.tmp", false},
        {"notes.sav.tmp", false},
        {temporary_name_of("notes.sav"), false},
        {"save.sav.tmp", false},
        {"save1x.sav.tmp", false},
        {"lumen_save1.sav.tmp", false},
        {"game.sfc.0123ABCD.save2.sav.tmp", false},
        {".0123abcd.save2.sav.tmp", false},
        {"save1.sav.thumb", false},
    };
    // The content marks the expected fate, 1 for removed and 2 for kept, so the kept files can be
    // checked for their bytes and not just their presence.
    for (const auto& c : cases) write_state_bytes(dir.file(c.name.c_str()), {c.removed ? uint8_t(1) : uint8_t(2)});
    // save4.sav and the Autosave linked into another folder.
    ASSERT_EQ(symlink(elsewhere.file("slot.sav").c_str(), dir.file("save4.sav").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.file("auto.sav").c_str(), dir.file("autosave.sav").c_str()), 0);
    // Leftovers beside a linked file carry the name of the link's target: "slot.sav", not
    // "save4.sav". That is why a temporary of "save0.sav" stays in this folder though it would go
    // in the saves folder.
    const std::string gone_elsewhere[] = {temporary_name_of("slot.sav"), temporary_name_of("auto.sav")};
    const std::string kept_elsewhere[] = {"slot.sav.tmp", "auto.sav.Q1w2E3.tmp", temporary_name_of("other.sav"),
                                          temporary_name_of("save0.sav")};
    for (const std::string& name : gone_elsewhere) write_state_bytes(elsewhere.file(name.c_str()), {1});
    for (const std::string& name : kept_elsewhere) write_state_bytes(elsewhere.file(name.c_str()), {2});
    // Both temporaries are open while the sweep runs, one in the saves folder and one for a state
    // reached through a link.
    FILE* in_progress = os_atomic_begin(dir.file("save2.sav").c_str(), nullptr);
    FILE* linked_in_progress = os_atomic_begin(dir.file("save4.sav").c_str(), nullptr);
    ASSERT_NE(in_progress, nullptr);
    ASSERT_NE(linked_in_progress, nullptr);
    testing::internal::CaptureStderr();
    savestate_remove_stale_temporaries(dir.path.c_str(), &game);
    std::string said = testing::internal::GetCapturedStderr();
    // The slash keeps this from matching the ROM's "game.sfc.0123abcd.save2.sav", whose removal is
    // reported.
    EXPECT_EQ(said.find("/save2.sav"), std::string::npos) << said;
    // Publishing needs the temporary to be still in place, so a commit that succeeds shows that
    // the sweep left it alone.
    EXPECT_TRUE(os_atomic_commit(in_progress, nullptr)) << "the save in progress was taken for a leftover";
    EXPECT_TRUE(os_atomic_commit(linked_in_progress, nullptr)) << "the linked save in progress was taken";
    for (const auto& c : cases) {
        if (c.removed) {
            EXPECT_FALSE(os_file_exists(dir.file(c.name.c_str()).c_str())) << c.name;
            EXPECT_NE(said.find("removed " + dir.file(c.name.c_str()) + ", left by an interrupted save"),
                      std::string::npos)
                << said;
        } else {
            EXPECT_EQ(read_file(dir.file(c.name.c_str())), std::vector<uint8_t>{2}) << c.name;
        }
    }
    for (const std::string& name : gone_elsewhere) {
        EXPECT_FALSE(os_file_exists(elsewhere.file(name.c_str()).c_str())) << name;
        EXPECT_NE(said.find("removed " + elsewhere.file(name.c_str()) + ", left by an interrupted save"),
                  std::string::npos)
            << said;
    }
    for (const std::string& name : kept_elsewhere)
        EXPECT_EQ(read_file(elsewhere.file(name.c_str())), std::vector<uint8_t>{2}) << name;
}

// ---- Thumbnails ----

TEST(SaveStateThumbnail, ScaledWrittenAndReadBack) {
    // A 256 x 224 picture in a wider framebuffer: each pixel names its place.
    const int32_t pitch_pixels = 1024;
    // Rows are 1024 pixels apart but only 256 are drawn, so a scaler that took the width for the
    // pitch would read the wrong rows.
    std::vector<uint32_t> picture(pitch_pixels * 224);
    for (int y = 0; y < 224; y++)
        for (int x = 0; x < 256; x++) picture[y * pitch_pixels + x] = (uint32_t)(y << 8 | x);
    std::vector<uint32_t> thumb(kThumbWidth * kThumbHeight);
    savestate_thumbnail_scale(picture.data(), 256, 224, pitch_pixels * 4, thumb.data());
    EXPECT_EQ(thumb[0], 0xFF000000u);
    // The picture is halved: thumbnail pixel (7, 5) comes from source pixel (14, 10), whose value
    // is 10 << 8 | 14 = 0x0A0E. The source has no alpha, so the opaque top byte is added by the
    // scaling.
    EXPECT_EQ(thumb[5 * kThumbWidth + 7], 0xFF000000u | 10u << 8 | 14u);

    TempDir dir;
    std::string slot = dir.file("save1.sav");
    ASSERT_TRUE(savestate_thumbnail_write(slot.c_str(), thumb.data()));
    std::vector<uint8_t> file = read_file(slot + ".thumb");
    ASSERT_EQ(file.size(), kThumbFileBytes);
    EXPECT_EQ(memcmp(file.data(), "STHB", 4), 0);
    std::vector<uint32_t> back(kThumbWidth * kThumbHeight);
    ASSERT_TRUE(savestate_thumbnail_read(slot.c_str(), back.data()));
    EXPECT_EQ(back, thumb);

    write_state_bytes(slot + ".thumb", cut(file, file.size() - 1));
    EXPECT_FALSE(savestate_thumbnail_read(slot.c_str(), back.data()));
    // The size is right again and one header byte differs, so the refusal has to come from what
    // the header says.
    file[8] = 113;
    write_state_bytes(slot + ".thumb", file);
    EXPECT_FALSE(savestate_thumbnail_read(slot.c_str(), back.data()));

    // Larger than a thumbnail can be: refused unread, and said.
    ASSERT_EQ(truncate((slot + ".thumb").c_str(), 3ll << 30), 0);
    // The file was only stretched to 3 << 30 = 3221225472 bytes, which need not take up disk
    // space. The message must name both that size and the limit.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(savestate_thumbnail_read(slot.c_str(), back.data()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[saves] thumbnail not shown: " + slot +
                                                          ".thumb is too large (3221225472 bytes; at most 57356)"),
              std::string::npos);
}

// ---- The saves folder's lock ----

// Another process that holds the folder keeps this one from writing there
// until it ends, however it ends (the child never lets go itself).
TEST(SavesLock, AnotherProcessHoldsTheFolderUntilItEnds) {
    TempDir dir;
    // One pipe tells the parent that the child has tried the lock, the other keeps the child alive
    // until the parent has made its checks.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    ChildProcess child;
    // The child answers 'h' if it got the lock and 'n' if not, then blocks in read. Its result
    // becomes the exit status, 0 when both pipe calls worked.
    ASSERT_TRUE(child.start_forked([&] {
        char c = saves_lock_take(dir.path.c_str()) == kSavesLockHeld ? 'h' : 'n';
        return write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) < 0 ? 1 : 0;
    }));
    char c = 0;
    // Blocks until the child has answered; without this wait the parent could take the lock first.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'h');
    testing::internal::CaptureStderr();
    EXPECT_EQ(saves_lock_take(dir.path.c_str()), kSavesLockTakenByOther);
    EXPECT_TRUE(saves_taken_by_other());
    EXPECT_FALSE(saves_may_write("saves/save1.sav"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("another copy of the program (pid " + std::to_string(child.pid()) + ") is using " + dir.path),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("not written, another copy is using the saves folder: saves/save1.sav\n"), std::string::npos)
        << err;
    // Lets the child return and end. Waiting for it comes before the next attempt, since the lock
    // is freed by the end of the process.
    ASSERT_EQ(write(done[1], "x", 1), 1);
    ASSERT_EQ(child.wait(), 0);
    // A successful attempt also clears the state left by the failed one, so writing is allowed
    // again.
    EXPECT_EQ(saves_lock_take(dir.path.c_str()), kSavesLockHeld);
    EXPECT_FALSE(saves_taken_by_other());
    EXPECT_TRUE(saves_may_write("saves/save1.sav"));
    // The lock belongs to the whole process, so it is let go before the temporary folder is
    // removed and other tests run.
    saves_lock_release();
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// ---- Console reset ----

// A reset restarts the game at its reset vector with power-on registers
// and slow ROM: the frames after it are those after a fresh boot.
TEST(ConsoleReset, RestartsTheGameLikeAFreshBoot) {
    std::string why;
    if (!boot_or_skip("demo", &why)) GTEST_SKIP() << why;
    RunRecord fresh = run_and_record(90);
    // Bank $80 is read at 6 master cycles once the game has switched to fast ROM. If it never did,
    // the 8 expected after the reset would prove nothing.
    ASSERT_EQ(bus_rom_access_cycles(0x80), 6u) << "the demo runs from FastROM";
    uint64_t generation = snes_state_generation();
    snes_reset(1);
    // Counts as a new state just as a load does, so the generation rises by one here too.
    EXPECT_EQ(snes_state_generation(), generation + 1);
    // The 65816 starts in emulation mode, where the stack pointer is held to page 1.
    EXPECT_EQ(g_snes->cpu_state.S, 0x01FF);
    EXPECT_EQ(g_snes->cpu_state.flag_e, 1);
    EXPECT_EQ(bus_rom_access_cycles(0x80), 8u) << "MEMSEL is clear after a reset";
    // Recorded with the same arguments as the fresh run, so the frames can be compared directly.
    // Audio RAM and sound are left out of the comparison.
    RunRecord after_reset = run_and_record(90);
    EXPECT_EQ(after_reset.wram, fresh.wram);
    EXPECT_EQ(after_reset.vram, fresh.vram);
    EXPECT_EQ(after_reset.picture, fresh.picture);
}

}  // namespace
