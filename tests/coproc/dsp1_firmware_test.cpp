// Where the DSP-1 firmware is looked for and which file wins, what a
// rejected file prints, both byte orders, and the player's message when
// nothing is found.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "runtime/common/os.h"
#include "runtime/hooks.h"
#include "tests/coproc/dsp1_cart.h"

using namespace dsp1_test;

namespace {

// Each candidate's image carries its own number in data word 0.
std::vector<uint8_t> tagged_image(uint16_t tag) { return firmware_image({ld(0, kDstSr)}, {tag}, false); }

// Last chip name and text handed to the coprocessor_problem hook. WorkDir empties both before each
// case, so an empty text afterwards shows that no problem was reported in that case.
std::string g_problem_chip, g_problem_text;
void record_problem(const char* chip, const char* message) {
    g_problem_chip = chip;
    g_problem_text = message;
}

// Runs each case in a fresh working directory of its own.
struct WorkDir {
    TempDir dir;
    // The member initialiser runs before the constructor body changes directory, so this still
    // names the directory the test started in.
    std::string saved = os_full_path(".");
    WorkDir() {
        EXPECT_EQ(chdir(dir.path.c_str()), 0);
        EXPECT_TRUE(os_make_directory("firmware"));
        g_problem_chip.clear();
        g_problem_text.clear();
        g_hooks.coprocessor_problem = record_problem;
    }
    // The body runs before the members are destroyed, so the process has left the temporary
    // directory by the time dir goes away. The hook and the firmware path are program-wide and
    // would otherwise leak into the next case.
    ~WorkDir() {
        EXPECT_EQ(chdir(saved.c_str()), 0);
        g_hooks.coprocessor_problem = kRuntimeHookDefaults.coprocessor_problem;
        g_runtime_options.dsp1_rom.clear();
    }
};

TEST(Dsp1Firmware, SearchOrder) {
    // The first entry stands for the path set in dsp1_rom, which goes ahead of the fixed names.
    // The position in this array is the expected priority.
    const char* const order[] = {"env.rom",           "dsp1b.rom",         "dsp1.rom",         "dsp1.bin",
                                 "firmware/dsp1b.rom", "firmware/dsp1.rom", "firmware/dsp1.bin"};
    // With the first k candidates missing, candidate k wins.
    for (int first = 0; first < 7; first++) {
        SCOPED_TRACE(order[first]);
        WorkDir work;
        // Candidate i is tagged 100 + i. With first = 2, files 2 to 6 exist with tags 102 to 106,
        // and data word 0 must come out as 102.
        for (int i = first; i < 7; i++) ASSERT_TRUE(write_file(order[i], tagged_image((uint16_t)(100 + i))));
        g_runtime_options.dsp1_rom = "env.rom";
        Dsp1* d = dsp1_create();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(dsp1_load_firmware(d, nullptr));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(d->data_rom[0], 100 + first);
        EXPECT_TRUE(d->firmware_present);
        // The whole log is compared, not searched, so a single extra line about a missing
        // candidate fails the test.
        EXPECT_EQ(log, std::string("[dsp1] implementation=LLE (build-fixed)\n[dsp1] loaded ") + order[first] +
                           " (standard firmware byte order)\n")
            << "missing candidates are skipped without a word";
        EXPECT_EQ(g_problem_text, "");
        free(d);
    }
}

TEST(Dsp1Firmware, WrongSizesAreReportedAndPassedOver) {
    struct Case {
        size_t size;
        const char* line;
    };
    const Case cases[] = {
        {8193, "[dsp1] dsp1b.rom is 8193 bytes, expected 8192 - ignoring\n"},
        {20000, "[dsp1] dsp1b.rom is 8193 bytes, expected 8192 - ignoring\n"},  // counted up to one past
        {8191, "[dsp1] dsp1b.rom is 8191 bytes, expected 8192 - ignoring\n"},
        {0, "[dsp1] dsp1b.rom is 0 bytes, expected 8192 - ignoring\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WorkDir work;
        // Starting from a valid image and then cutting or zero-padding it leaves the size as the
        // only reason to refuse the file. Size 0 gives an existing but empty file.
        std::vector<uint8_t> wrong = tagged_image(1);
        wrong.resize(c.size, 0);
        ASSERT_TRUE(write_file("dsp1b.rom", wrong));
        // The fallback is the last name in the search order, so the loader has to go on past the
        // rejected file and all the missing names between them.
        ASSERT_TRUE(write_file("firmware/dsp1.bin", tagged_image(7)));
        Dsp1* d = dsp1_create();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(dsp1_load_firmware(d, nullptr));
        std::string log = testing::internal::GetCapturedStderr();
        // Searched for rather than compared whole, because the line about the file that did load
        // follows it.
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(d->data_rom[0], 7) << "the next candidate is taken";
        free(d);
    }
}

TEST(Dsp1Firmware, ByteOrderDetection) {
    struct Case {
        uint8_t b0, b1, b2;
        const char* order;
        uint32_t word0;
    };
    // The word 0x97C000 is stored as 00 C0 97 in standard order and 97 C0 00 in reversed order.
    // Among these cases the first bytes 0x00, 0x07 and 0x12 read as standard, 0x97 and 0xC1 as
    // reversed.
    const Case cases[] = {
        {0x00, 0xC0, 0x97, "standard", 0x97C000},
        {0x97, 0xC0, 0x00, "reversed", 0x97C000},
        {0x07, 0x00, 0xC1, "standard", 0xC10007},  // an LD first: top bits 11
        {0xC1, 0x00, 0x07, "reversed", 0xC10007},
        {0x12, 0x34, 0x56, "standard", 0x563412},  // a low first byte reads as standard
    };
    for (const Case& c : cases) {
        WorkDir work;
        std::vector<uint8_t> image(kDsp1FirmwareBytes, 0);
        image[0] = c.b0, image[1] = c.b1, image[2] = c.b2;
        // The first data word, 12 34 in the file, reads as 0x3412 in standard order and 0x1234 in
        // reversed order. This shows that the order found from the program part is applied to the
        // data part too.
        image[6144] = 0x12, image[6145] = 0x34;
        ASSERT_TRUE(write_file("dsp1.rom", image));
        Dsp1* d = dsp1_create();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(dsp1_load_firmware(d, nullptr));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(std::string("(") + c.order + " firmware byte order)"), std::string::npos) << log;
        EXPECT_EQ(d->program_rom[0], c.word0);
        EXPECT_EQ(d->data_rom[0], std::string(c.order) == "standard" ? 0x3412 : 0x1234);
        free(d);
    }
}

TEST(Dsp1Firmware, NothingFoundTellsThePlayer) {
    // short_file puts an 8,193-byte dsp1.bin in place, one byte over the size. expect_tail is the
    // sentence the player's message then gains about that file; it is empty when no file was
    // rejected.
    struct Case {
        const char* env;
        bool short_file;
        std::string expect_tail;
    };
    const Case cases[] = {
        {"", false, ""},
        {"/nowhere/dsp1b.rom", false, ""},
        {"", true, " dsp1.bin is 8193 bytes, expected 8192."},
    };
    for (const Case& c : cases) {
        WorkDir work;
        if (c.short_file) {
            ASSERT_TRUE(write_file("dsp1.bin", std::vector<uint8_t>(8193, 0)));
        }
        g_runtime_options.dsp1_rom = c.env;
        Dsp1* d = dsp1_create();
        // Set to non-zero values first, so that the zeros checked below prove that a failed load
        // resets the record.
        d->pc = 0x123;
        d->owed = 55;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dsp1_load_firmware(d, nullptr));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(d->firmware_present);
        EXPECT_EQ(d->pc, 0);
        EXPECT_EQ(d->owed, 0);
        EXPECT_NE(log.find("[dsp1] LLE build requires an 8192-byte DSP-1 firmware image. Set TESSERA_DSP1_ROM or "
                           "place dsp1b.rom/dsp1.rom nearby. DSP-1 will not execute without firmware.\n"),
                  std::string::npos);
        EXPECT_EQ(g_problem_chip, "DSP-1");
        // An empty setting appears in the message as "not set"; otherwise the path itself is
        // quoted, even though nothing exists there.
        std::string env_text = c.env[0] ? c.env : "not set";
        EXPECT_EQ(g_problem_text, "This game needs the DSP-1 firmware file dsp1b.rom (8,192 bytes). Looked for: "
                                  "TESSERA_DSP1_ROM (" +
                                      env_text + "), then dsp1b.rom, dsp1.rom, dsp1.bin in " + work.dir.path +
                                      " and in firmware/." + c.expect_tail);
        // Without firmware nothing executes; the first attempt says so once.
        testing::internal::CaptureStderr();
        dsp1_run(d, 1000000);
        dsp1_run(d, 2000000);
        // Two runs but one expected line: an exact comparison fails if the second run repeats the
        // warning.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[dsp1] firmware missing; DSP-1 will not execute. Set TESSERA_DSP1_ROM or place dsp1b.rom/dsp1.rom "
                  "nearby.\n");
        EXPECT_EQ(d->instructions, 0u);
        EXPECT_EQ(dsp1_read(d, 1), 0);
        free(d);
    }
}

TEST(Dsp1Firmware, NullRecordAndPathsThatAreNotFiles) {
    EXPECT_FALSE(dsp1_load_firmware(nullptr, nullptr));
    WorkDir work;
    Dsp1* d = dsp1_create();
    // Starts as "x" so that the empty string expected below proves the reader wrote to the buffer.
    char why[64] = "x";
    // WorkDir has made this directory, so the name exists but cannot be read as a file.
    EXPECT_FALSE(dsp1_read_firmware_file(d, "firmware", why, sizeof why)) << "a directory is skipped";
    EXPECT_STREQ(why, "");
    EXPECT_FALSE(dsp1_read_firmware_file(d, "missing.rom", why, sizeof why));
    free(d);
}

}  // namespace
