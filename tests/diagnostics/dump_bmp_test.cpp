// The one BMP writer: its headers, pictures at widths that need row
// padding or exceed the machine's 256 columns as Python decodes them, the
// sizes it refuses, and the work-RAM note's CRC-32.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/bmp_file.h"
#include "diagnostics/dump_files.h"
#include "diagnostics/framedump.h"
#include "runtime/common/little_endian.h"
#include "runtime/common/os.h"
#include "tests/support/dump_files.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(BmpFile, Headers) {
    struct Case {
        int32_t width, height;
        int bits;
        uint32_t file_size, image_size;
    };
    // Rows are padded to a multiple of 4 bytes: 257 pixels at 24 bits are 771 bytes, stored as
    // 772. A negative height marks a top-down picture; its sign stays in the header, but the sizes
    // use the magnitude, so 3 x -2 and 3 x 2 both need 24 bytes.
    const Case cases[] = {
        {3, -2, 32, 54 + 24, 24},
        {3, 2, 32, 54 + 24, 24},
        {3, 2, 24, 54 + 24, 24},  // 9 bytes a row, padded to 12
        {257, 1, 24, 54 + 772, 772},
        {384, -224, 32, 54 + 384 * 224 * 4, 384 * 224 * 4},
        {256, 224, 24, 54 + 768 * 224, 768 * 224},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        uint8_t h[kBmpHeaderSize];
        bmp_header(h, c.width, c.height, c.bits);
        EXPECT_EQ(h[0], 'B');
        EXPECT_EQ(h[1], 'M');
        EXPECT_EQ(get_u32(h + 2), c.file_size);
        EXPECT_EQ(get_u32(h + 6), 0u);
        EXPECT_EQ(get_u32(h + 10), 54u);
        EXPECT_EQ(get_u32(h + 14), 40u);
        EXPECT_EQ((int32_t)get_u32(h + 18), c.width);
        EXPECT_EQ((int32_t)get_u32(h + 22), c.height);
        EXPECT_EQ(h[26] | h[27] << 8, 1);
        EXPECT_EQ(h[28] | h[29] << 8, c.bits);
        EXPECT_EQ(get_u32(h + 30), 0u);
        EXPECT_EQ(get_u32(h + 34), c.image_size);
        for (int i = 38; i < 54; i++) EXPECT_EQ(h[i], 0) << i;
    }
}

// Pixels (B, G, R, 0) that differ in every row and column.
std::vector<uint32_t> pattern(int width, int height, int pitch_pixels) {
    // The fill value stays in the columns between width and pitch, so a writer that ignores the
    // pitch shows it in the picture. Green is x >> 1 because blue and red repeat after 256
    // columns: pixels (0, 1) and (256, 1) both have blue 1 and red 31, but green 0 and 128.
    std::vector<uint32_t> px((size_t)pitch_pixels * height, 0xDEADBEEF);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            px[(size_t)y * pitch_pixels + x] = (uint32_t)((x * 7 + y) & 0xFF) | (uint32_t)((x >> 1) & 0xFF) << 8 |
                                               (uint32_t)((y * 31 + x * 3) & 0xFF) << 16;
    return px;
}

TEST(BmpFile, PythonReadsWhatBothWritersWrite) {
    struct Case {
        int width, height, pitch_pixels;
        bool deep;  // 32 bits
    };
    const Case cases[] = {{257, 3, 257, true}, {384, 2, 384, true},  {257, 3, 300, false},
                          {384, 2, 1024, false}, {256, 4, 1024, true}, {1, 1, 1, false}};
    TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.deep ? " 32" : " 24"));
        std::vector<uint32_t> px = pattern(c.width, c.height, c.pitch_pixels);
        std::string path = temp.file("p.bmp");
        // framedump_write_bmp takes no pitch, so it gets only the 32-bit cases whose rows are
        // contiguous, 257 x 3 and 384 x 2. The 256-wide case with a pitch of 1024 pixels goes to
        // the other 32-bit writer. Those two dump writers take the pitch in bytes, hence the
        // factor 4.
        bool written = c.deep && c.pitch_pixels == c.width
                           ? framedump_write_bmp(path.c_str(), px.data(), c.width, c.height)
                       : c.deep ? dump_write_bmp_32(path, px.data(), c.pitch_pixels * 4, c.width, c.height)
                                : dump_write_bmp_24(path, px.data(), c.pitch_pixels * 4, c.width, c.height);
        ASSERT_TRUE(written);
        RgbPicture read;
        std::string why;
        ASSERT_TRUE(python_read_bmp(path, &read, &why)) << why;
        ASSERT_EQ(read.width, c.width);
        ASSERT_EQ(read.height, c.height);
        // Mismatches are counted and checked once, so a broken writer gives one failure instead of
        // one for each pixel.
        size_t wrong = 0;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                uint32_t p = px[(size_t)y * c.pitch_pixels + x];
                const uint8_t* rgb = &read.rgb[((size_t)y * c.width + x) * 3];
                wrong += rgb[0] != (uint8_t)(p >> 16) || rgb[1] != (uint8_t)(p >> 8) || rgb[2] != (uint8_t)p;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(BmpFile, RefusedSizesWriteNothing) {
    struct Case {
        int32_t pitch, width, height;
    } cases[] = {{0, 0, 1}, {1024, 256, 0}, {1020, 256, 1}, {16385 * 4, 16385, 1}, {4, 1, 16385}};
    TempDir temp;
    // Large enough for the biggest case, 16385 pixels in one row or one column, so a writer that
    // failed to refuse would still read inside the buffer. The 1020 case is refused because 256
    // pixels need 1024 bytes a row.
    std::vector<uint32_t> px(16385 * 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.width << "x" << c.height);
        std::string path = temp.file("no.bmp");
        // Refused before a pixel is read.
        EXPECT_FALSE(dump_write_bmp_32(path, px.data(), c.pitch, c.width, c.height));
        EXPECT_FALSE(dump_write_bmp_24(path, px.data(), c.pitch, c.width, c.height));
        EXPECT_FALSE(os_file_exists(path.c_str()));
    }
    // Pitch and size are valid here, which leaves the null pixels as the only reason to refuse.
    EXPECT_FALSE(dump_write_bmp_32(temp.file("null.bmp"), nullptr, 1024, 256, 1));
}

TEST(FramedumpNote, CrcOfWorkRamAsPythonComputesIt) {
    TempDir temp;
    std::vector<uint8_t> wram(0x20000, 0);
    EXPECT_EQ(framedump_wram_note(5, wram.data()),
              "{\n  \"frame\": 5,\n  \"wram_size\": 131072,\n  \"crc32_wram\": \"0x7EE8CDCD\"\n}\n");

    // A fixed scramble of the index, the same on every run, so a CRC that skips or reorders bytes
    // does not pass as it might on zeros.
    for (size_t i = 0; i < wram.size(); i++) wram[i] = (uint8_t)(i * 2654435761u >> 13);
    std::string path = temp.file("f.json"), note = framedump_wram_note(6, wram.data());
    ASSERT_TRUE(dump_write_file(path, note.data(), note.size()));
    ASSERT_TRUE(dump_write_file(temp.file("w.bin"), wram.data(), wram.size()));
    std::string crc = python_dump_read("crc", temp.file("w.bin"));
    // "0x" and eight digits. Checking the length first separates a failed Python run from a wrong
    // CRC in the note.
    ASSERT_EQ(crc.size(), 10u);
    EXPECT_NE(note.find("\"crc32_wram\": \"" + crc + "\""), std::string::npos) << note << crc;
    EXPECT_EQ(python_dump_read("json", path), "ok");
}

}  // namespace
