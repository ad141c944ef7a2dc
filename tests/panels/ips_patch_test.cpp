/*
 * Builds IPS and IPS32 patches byte by byte and checks the image apply_ips_patch makes from them,
 * or its refusal. The builder's calls are chained and do not check order or range, so the same
 * builder also makes patches that must be refused. The tests cover overlapping records and growth,
 * patches without a terminator, and broken patches, which must leave the output empty and give a
 * reason.
 */
#include "launcher/panels/media/ips_patch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Patch builders that follow the format: a header, records, a terminator.
struct Patch {
    Bytes bytes;
    int offset_bytes;
    // Both magic words are five characters long, so the offset width is all that the later calls
    // need to know.
    explicit Patch(bool ips32 = false) : offset_bytes(ips32 ? 4 : 3) {
        const char* head = ips32 ? "IPS32" : "PATCH";
        bytes.assign(head, head + 5);
    }
    // Appends the low count bytes of value, highest first: 0x100000 in 3 bytes becomes 10 00 00.
    void be(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; i--) bytes.push_back((uint8_t)(value >> (8 * i)));
    }
    // The length field has 2 bytes, so data must hold 1 to 65535 bytes. A length of zero would
    // mark a run instead.
    Patch& record(uint32_t offset, const Bytes& data) {
        be(offset, offset_bytes);
        be((uint32_t)data.size(), 2);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // A zero where a record has its length marks the run; the real count and a single fill byte
    // follow.
    Patch& run(uint32_t offset, uint16_t count, uint8_t fill) {
        be(offset, offset_bytes);
        be(0, 2);
        be(count, 2);
        bytes.push_back(fill);
        return *this;
    }
    // The terminator is as wide as an offset, since it stands where the next record's offset
    // would.
    Patch& end() {
        const char* t = offset_bytes == 4 ? "EEOF" : "EOF";
        bytes.insert(bytes.end(), t, t + (offset_bytes == 4 ? 4 : 3));
        return *this;
    }
};

// Gives 1, 8, 15 and so on. As 7 is odd, 256 bytes pass before the pattern repeats, so bytes
// copied to a slightly wrong place do not match.
Bytes counting(size_t n) {
    Bytes v(n);
    for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 7 + 1);
    return v;
}

}  // namespace

TEST(IpsPatch, RecordsRunsAndGrowth) {
    const Bytes source = counting(0x80000);
    {
        // Growth past the end: the gap is zero, the length is the record's end.
        Patch p;
        p.record(0x100000, {1, 2, 3, 4}).end();
        Bytes out;
        ASSERT_TRUE(apply_ips_patch(source.data(), source.size(), p.bytes.data(), p.bytes.size(), &out));
        // 0x100000 is 1048576, plus the 4 bytes of the record.
        ASSERT_EQ(out.size(), 1048580u);
        EXPECT_TRUE(std::equal(source.begin(), source.end(), out.begin()));
        EXPECT_EQ(std::count(out.begin() + 0x80000, out.begin() + 0x100000, 0), 0x80000);
        EXPECT_EQ(Bytes(out.end() - 4, out.end()), (Bytes{1, 2, 3, 4}));
    }
    {
        // A run of 16 fill bytes, a plain record inside the image, later records win.
        Patch p;
        p.run(0x10, 16, 0xFF).record(0x18, {0xAA}).end();
        Bytes out;
        ASSERT_TRUE(apply_ips_patch(source.data(), source.size(), p.bytes.data(), p.bytes.size(), &out));
        ASSERT_EQ(out.size(), source.size());
        for (size_t i = 0; i < out.size(); i++) {
            // The run covers 0x10 to 0x1F and the record then replaces 0x18 alone, so the order of
            // the patch decides that byte.
            uint8_t want = i == 0x18 ? 0xAA : (i >= 0x10 && i < 0x20) ? 0xFF : source[i];
            ASSERT_EQ(out[i], want) << i;
        }
    }
    {
        // IPS32 reaches offsets a 3-byte offset cannot name.
        Patch p(true);
        p.record(0x01000000 - 2, {9, 9}).end();
        Bytes out;
        // A null source is accepted when its size is 0. The record ends at exactly 16 MiB, the
        // largest image allowed; the refused patches below go past it.
        ASSERT_TRUE(apply_ips_patch(nullptr, 0, p.bytes.data(), p.bytes.size(), &out));
        ASSERT_EQ(out.size(), 0x01000000u);
        EXPECT_EQ(out[0xFFFFFF], 9);
        EXPECT_EQ(out[0], 0);
    }
    {
        // Bytes after the terminator are not records.
        Patch p;
        p.record(0, {5}).end().record(1, {6});
        Bytes out;
        ASSERT_TRUE(apply_ips_patch(source.data(), 4, p.bytes.data(), p.bytes.size(), &out));
        EXPECT_EQ(out, (Bytes{5, source[1], source[2], source[3]}));
    }
}

TEST(IpsPatch, APatchMayEndAfterARecordWithoutItsTerminator) {
    const Bytes source = counting(16);
    struct Case {
        const char* name;
        bool ips32;
        size_t tail;  // bytes after the last record, fewer than an offset
    };
    const Case cases[] = {
        {"IPS, nothing after the record", false, 0},
        {"IPS, two stray bytes", false, 2},
        {"IPS32, nothing after the record", true, 0},
        {"IPS32, three stray bytes", true, 3},
    };
    for (const Case& c : cases) {
        Patch p(c.ips32);
        // The run fills bytes 2 to 4 and the record sets 8 and 9; the bytes between must keep
        // their source values.
        p.run(2, 3, 0xFF).record(8, {1, 2});
        p.bytes.insert(p.bytes.end(), c.tail, 'E');
        Bytes out;
        ASSERT_TRUE(apply_ips_patch(source.data(), source.size(), p.bytes.data(), p.bytes.size(), &out)) << c.name;
        Bytes want = source;
        want[2] = want[3] = want[4] = 0xFF;
        want[8] = 1;
        want[9] = 2;
        EXPECT_EQ(out, want) << c.name;
    }
}

TEST(IpsPatch, BadPatchesAreRefusedWithNoOutput) {
    const Bytes source = counting(1024);
    Patch good;
    good.record(4, {1, 2, 3}).end();
    // Drops bytes from the end. In the good patch the last 3 are the terminator, so dropping 4
    // also takes the last data byte.
    auto cut = [](const Patch& p, size_t drop) { return Bytes(p.bytes.begin(), p.bytes.end() - (long)drop); };
    Patch past_cap;
    past_cap.record(0xFFFFFF, {1, 2}).end();  // ends at 16 MiB + 1
    Patch past_cap32(true);
    // The run starts 16 bytes below the cap and is 32 long, so it ends 16 bytes past it.
    past_cap32.run(0x00FFFFF0, 0x20, 1).end();
    Patch huge32(true);
    // Offset plus length is 0x100000000, which wraps to 0 in 32 bits and would then look as if it
    // were under the cap.
    huge32.record(0xFFFFFFFF, {1}).end();
    Patch truncated_run;
    truncated_run.run(0, 16, 0xFF);
    Bytes second_header_cut = cut(good, 3);  // a whole record, then 4 of a header's 5 bytes
    second_header_cut.insert(second_header_cut.end(), {0, 0, 9, 0});
    struct Case {
        const char* name;
        Bytes patch;
    };
    // A missing terminator is forgiven only after at least one whole record, which is why the
    // header alone is refused. The same goes for the IPS32 header followed by a 3-byte terminator.
    const Case cases[] = {
        {"truncated inside the data", cut(good, 4)},
        {"truncated inside the header", Bytes(good.bytes.begin(), good.bytes.begin() + 9)},
        {"truncated run", Bytes(truncated_run.bytes.begin(), truncated_run.bytes.end() - 1)},
        {"second record cut inside its header", second_header_cut},
        {"only the header", Bytes{'P', 'A', 'T', 'C', 'H'}},
        {"four bytes", Bytes{'P', 'A', 'T', 'C'}},
        {"wrong magic", Bytes{'P', 'A', 'T', 'C', 'X', 'E', 'O', 'F'}},
        {"record past 16 MiB", past_cap.bytes},
        {"IPS32 run past 16 MiB", past_cap32.bytes},
        {"IPS32 offset at 4 GiB", huge32.bytes},
        {"IPS terminator in an IPS32 patch", Bytes{'I', 'P', 'S', '3', '2', 'E', 'O', 'F'}},
    };
    for (const Case& c : cases) {
        // The output starts with a byte in it, so a refusal has to clear it and not merely leave
        // it alone.
        Bytes out = {0xEE};
        const char* reason = nullptr;
        EXPECT_FALSE(apply_ips_patch(source.data(), source.size(), c.patch.data(), c.patch.size(), &out, &reason))
            << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        EXPECT_NE(reason, nullptr) << c.name;
    }
    Bytes out;
    // Null with a size of 10 is refused, unlike the null source of size 0 above.
    EXPECT_FALSE(apply_ips_patch(nullptr, 10, good.bytes.data(), good.bytes.size(), &out));
    EXPECT_FALSE(apply_ips_patch(source.data(), source.size(), nullptr, 0, &out));
    EXPECT_FALSE(apply_ips_patch(source.data(), source.size(), good.bytes.data(), good.bytes.size(), nullptr));
    // The smallest patches: no records at all.
    for (bool ips32 : {false, true}) {
        Patch empty(ips32);
        // With the terminator right after the header, the output is an unchanged copy of the
        // source.
        empty.end();
        ASSERT_TRUE(apply_ips_patch(source.data(), source.size(), empty.bytes.data(), empty.bytes.size(), &out));
        EXPECT_EQ(out, source);
    }
}
