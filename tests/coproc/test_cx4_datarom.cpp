// The CX4 data ROM: the closed forms against an oracle computed apart, and
// the check against a data ROM file with its messages, sizes and search
// order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "runtime/coproc/cx4_record.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks the CX4's table of 1,024 words, first as computed and then as loaded from files. The
// computed words are held against a few fixed values and against the output of a Python script.
// The file tests write the same table with one word altered, so that word in the Cx4 record, or
// the printed message, shows which file was used. Files hold three bytes per word, low byte first,
// so 0x800000 is stored as 00 00 80, and lengths past the table are filled with 0xEE.
std::vector<uint8_t> file_bytes(const uint32_t* words, size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; i++) {
        size_t word = i / 3;
        bytes[i] = word < kCx4DataRomWords ? (uint8_t)(words[word] >> (8 * (i % 3))) : 0xEE;
    }
    return bytes;
}

// ASSERT_TRUE leaves only this helper when it fails, so the calling test goes on with the failure
// already recorded.
void write_data_rom_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(os_write_file_atomic(path.c_str(), bytes.data(), bytes.size(), &error)) << error;
}

// The synthesis with word index changed.
std::vector<uint8_t> changed_rom(uint32_t index, size_t length = kCx4DataRomBytes) {
    uint32_t words[kCx4DataRomWords];
    cx4_synthesize_data_rom(words);
    // The XOR flips bit 0 of the low and the middle byte, so the word always differs from the
    // synthesis, and the same XOR gives the expected value in the tests. The index must be below
    // kCx4DataRomWords, and for a shortened file below length / 3 if the change is to reach it.
    words[index] ^= 0x000101;
    return file_bytes(words, length);
}

// Owns one Cx4 and releases it with free. Copying is deleted because two owners would free the
// same pointer. The constructor fills the table, which gives cx4_verify_data_rom something to
// compare a file with.
struct Record {
    Cx4* cx4 = cx4_create(nullptr, 0, nullptr, 0);
    Record() { cx4_synthesize_data_rom(cx4->data_rom); }
    ~Record() { free(cx4); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
};

TEST(test_cx4_datarom, SpotValues) {
    uint32_t words[kCx4DataRomWords];
    cx4_synthesize_data_rom(words);
    // These values need no Python, so they still check the table where the oracle cannot run. Word
    // 1 is also the one that the RDROM test reads back.
    struct Case {
        uint32_t index, value;
    } cases[] = {{0, 0xFFFFFF}, {1, 0x800000}, {256, 0}, {257, 0x100000}, {768 + 64, 0x010000}, {896, 0xFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(words[c.index], c.value) << "word " << c.index;
}

TEST(test_cx4_datarom, EveryWordEqualsTheOracle) {
    std::string out;
    int code = os_run_capture({TESSERA_PYTHON, TESSERA_CX4_ORACLE}, &out);
    // Stop here on failure, because the captured text would then be an error message and not a
    // list of words.
    ASSERT_EQ(code, 0) << "the oracle did not run: " << out;
    std::istringstream lines(out);
    std::vector<uint32_t> oracle;
    std::string line;
    while (std::getline(lines, line)) oracle.push_back((uint32_t)strtoul(line.c_str(), nullptr, 16));
    // This must be fatal, since the loop below indexes oracle up to kCx4DataRomWords.
    ASSERT_EQ(oracle.size(), kCx4DataRomWords);
    uint32_t words[kCx4DataRomWords];
    cx4_synthesize_data_rom(words);
    for (uint32_t i = 0; i < kCx4DataRomWords; i++) EXPECT_EQ(words[i], oracle[i]) << "word " << i;
}

TEST(test_cx4_datarom, FilesAreCheckedAndTheirWordsTrusted) {
    TempDir dir;
    uint32_t synth[kCx4DataRomWords];
    cx4_synthesize_data_rom(synth);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: no file
        bool used;
        const char* message;         // a part of what is printed ("@" the file), "" for silence
        int changed_word;            // -1: the data ROM stays the synthesis
    } cases[] = {
        {"the synthesis itself", file_bytes(synth, kCx4DataRomBytes), true,
         "[cx4] data ROM synthesis VERIFIED bit-exact against @ (1024/1024)\n", -1},
        {"one changed word", changed_rom(700), true,
         "[cx4] 1 of 1024 synthesized entries differ from @ (first at 700:", 700},
        // A longer file is some other dump (a DSP-1 image is 8,192 bytes):
        // none of its bytes replace the synthesis.
        {"a 4,000-byte file", changed_rom(3, 4000), false, "[cx4] @ is 4000 bytes, expected 3072 — ignoring\n", -1},
        {"an 8,192-byte file", changed_rom(3, 8192), false, "[cx4] @ is 8192 bytes, expected 3072 — ignoring\n", -1},
        {"a 3,000-byte file", changed_rom(3, 3000), false, "[cx4] @ is 3000 bytes, expected 3072 — ignoring\n", -1},
        {"a missing file", {}, false, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("data.rom");
        // All cases share one path, so the file of the case before is removed first. Without this
        // the missing-file case would find the 3,000-byte file.
        unlink(path.c_str());
        if (!c.bytes.empty()) write_data_rom_file(path, c.bytes);
        // A new record each time starts from the synthesis again, so word 700 taken from one file
        // cannot show up in a later case.
        Record r;
        testing::internal::CaptureStderr();
        bool used = cx4_verify_data_rom(r.cx4, path.c_str());
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(used, c.used);
        if (*c.message) {
            std::string message = c.message;
            // The directory is known only at run time, so the path goes in for the "@" here. Each
            // message that is not empty needs an "@", or replace would throw.
            message.replace(message.find('@'), 1, path);
            EXPECT_NE(printed.find(message), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
        for (uint32_t i = 0; i < kCx4DataRomWords; i++) {
            // Checking the whole table shows that a rejected file changed nothing and an accepted
            // one changed just its own word. With changed_word at -1 no index matches.
            uint32_t expected = (int)i == c.changed_word ? synth[i] ^ 0x000101 : synth[i];
            ASSERT_EQ(r.cx4->data_rom[i], expected) << "word " << i;
        }
    }
}

TEST(test_cx4_datarom, MismatchNamesTheFirstWordAndBothValues) {
    TempDir dir;
    uint32_t synth[kCx4DataRomWords];
    cx4_synthesize_data_rom(synth);
    std::string path = dir.file("cx4.rom");
    write_data_rom_file(path, changed_rom(257));
    Record r;
    testing::internal::CaptureStderr();
    cx4_verify_data_rom(r.cx4, path.c_str());
    std::string printed = testing::internal::GetCapturedStderr();
    char expected[256];
    // The width of 8 counts the 0x, so six digits are shown: synth=0x100000 and file=0x100101. The
    // line break after the index is part of the expected text.
    snprintf(expected, sizeof expected, "(first at 257:\n[cx4] synth=%#08x file=%#08x). Trusting the FILE", synth[257],
             synth[257] ^ 0x000101);
    EXPECT_NE(printed.find("***  SYNTHESIS MISMATCH  ***"), std::string::npos) << printed;
    EXPECT_NE(printed.find(expected), std::string::npos) << printed;
    EXPECT_NE(printed.find("see tests/coproc/test_cx4_datarom.cpp."), std::string::npos) << printed;
}

// Runs in a working directory of its own holding the files.
class DataRomSearch : public ::testing::Test {
protected:
    TempDir dir;
    std::string saved_cwd;
    // Read when the fixture is constructed, before SetUp or the test body can change the global
    // option.
    std::string saved_option = g_runtime_options.cx4_rom;
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd = cwd;
        // The search uses relative names such as cx4.rom, so an empty directory of its own keeps
        // stray files out of the result.
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        ASSERT_TRUE(os_make_directory("firmware"));
    }
    // Puts back the option and the working directory, which the whole test program shares. It runs
    // before dir is destroyed, so the process has left the directory by then.
    void TearDown() override {
        g_runtime_options.cx4_rom = saved_option;
        EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
    }
};

TEST_F(DataRomSearch, EnvironmentFileThenTheThreeNames) {
    // Each file differs from the synthesis in a word of its own, which
    // shows which one was taken.
    struct Candidate {
        std::string path;
        uint32_t word;
    } candidates[] = {{dir.file("named.rom"), 11}, {"cx4.rom", 12}, {"cx4.data.rom", 13}, {"firmware/cx4.rom", 14}};
    // All four files exist from the start, so the first pass proves precedence and not mere
    // presence. Each pass then takes its winner out of the search.
    for (const Candidate& c : candidates) write_data_rom_file(c.path, changed_rom(c.word));
    g_runtime_options.cx4_rom = candidates[0].path;
    uint32_t synth[kCx4DataRomWords];
    cx4_synthesize_data_rom(synth);
    for (const Candidate& c : candidates) {
        SCOPED_TRACE(c.path);
        Record r;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(cx4_load_firmware(r.cx4, nullptr));
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("differ from " + c.path), std::string::npos) << printed;
        EXPECT_EQ(r.cx4->data_rom[c.word], synth[c.word] ^ 0x000101);
        EXPECT_TRUE(r.cx4->data_rom_ready);
        // The next search finds the next file.
        if (c.path == candidates[0].path) g_runtime_options.cx4_rom.clear();
        else unlink(c.path.c_str());
    }
    // By now the option is empty and the three names are deleted. named.rom is still on disk, but
    // nothing points to it, so the load falls back to the synthesis and still succeeds.
    Record r;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cx4_load_firmware(r.cx4, nullptr));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "[cx4] data ROM synthesized from closed forms (no cx4.rom present to cross-check against; "
                       "none is required)\n");
    for (uint32_t i = 0; i < kCx4DataRomWords; i++) ASSERT_EQ(r.cx4->data_rom[i], synth[i]) << "word " << i;
}

TEST_F(DataRomSearch, AShortFileIsSkippedForTheNext) {
    // A wrong size does not end the search: cx4.rom is reported and passed over, and cx4.data.rom,
    // with word 2 changed, is compared instead.
    write_data_rom_file("cx4.rom", changed_rom(1, 3000));
    write_data_rom_file("cx4.data.rom", changed_rom(2));
    Record r;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cx4_load_firmware(r.cx4, nullptr));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("[cx4] cx4.rom is 3000 bytes, expected 3072"), std::string::npos) << printed;
    EXPECT_NE(printed.find("differ from cx4.data.rom"), std::string::npos) << printed;
}

TEST(test_cx4_datarom, RdromBeforeTheDataRomWarnsOnce) {
    // Made without Record, whose constructor would fill the table before the first read.
    Cx4* cx4 = cx4_create(nullptr, 0, nullptr, 0);
    testing::internal::CaptureStderr();
    cx4_rdrom(cx4, 5);
    // The second read uses another index, which shows that the warning is limited per record and
    // not per word.
    cx4_rdrom(cx4, 6);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cx4->romdr, 0u);
    size_t first = printed.find("[cx4] RDROM executed before");
    EXPECT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find("[cx4] RDROM executed before", first + 1), std::string::npos) << "once per record";
    cx4_load_firmware(cx4, "");
    // 0x401 & 0x3FF is 1, and word 1 of the table is 0x800000.
    cx4_rdrom(cx4, 0x401);
    EXPECT_EQ(cx4->romdr, 0x800000u) << "the index is taken & $3FF";
    free(cx4);
}

}  // namespace
