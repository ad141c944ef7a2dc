// Master time to DSP-1 instructions: exact over any slicing, bounded for
// any gap, and rebased after loads and resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/coproc/dsp1_program.h"

using namespace dsp1_test;

namespace {

// A record whose firmware is all no-operations.
Dsp1* idle_dsp() {
    // With nothing but no-operations the instruction count depends on time alone. The caller
    // releases the record with free().
    Dsp1* d = dsp1_create();
    std::vector<uint8_t> image(kDsp1FirmwareBytes, 0);
    dsp1_unpack_firmware(d, image.data());
    return d;
}

TEST(Dsp1Clock, OneSecondIsExactly7600000InstructionsForAnySlicing) {
    const uint64_t slices[] = {1, 7, 1000, 357368};
    for (uint64_t slice : slices) {
        Dsp1* d = idle_dsp();
        // The loop stops short of the full second and the call after it lands exactly on it, so
        // slices that do not divide the second end at the same time as the others. At slice 1 a
        // call is worth about 0.35 instructions, so the count is right only if the fraction is
        // carried.
        for (uint64_t t = slice; t < kMasterHz; t += slice) dsp1_run(d, t);
        dsp1_run(d, kMasterHz);
        EXPECT_EQ(d->instructions, 7600000u) << "slice " << slice;
        EXPECT_EQ(d->remainder, 0u) << "slice " << slice;
        free(d);
    }
}

TEST(Dsp1Clock, TimesAtOrBeforeTheStampRunNothingButMoveIt) {
    Dsp1* d = idle_dsp();
    dsp1_run(d, 1000000);
    uint64_t ran = d->instructions;
    struct Case {
        uint64_t target;
        uint64_t stamp_after;
    };
    // The cases share one record and build on each other: the stamp goes from 1000000 to 500 to 0.
    // The last one leaves it at 0, which makes the run below a full second long.
    const Case cases[] = {{1000000, 1000000}, {500, 500}, {0, 0}};
    for (const Case& c : cases) {
        dsp1_run(d, c.target);
        EXPECT_EQ(d->instructions, ran);
        EXPECT_EQ(d->stamp, c.stamp_after);
    }
    // From the moved-back stamp the gap counts again.
    dsp1_run(d, kMasterHz);
    EXPECT_EQ(d->instructions, ran + 7600000u);
    free(d);
}

TEST(Dsp1Clock, HugeGapsRunOneSecondAndSayWhatWasDropped) {
    struct Case {
        uint64_t target;
        const char* line;
    };
    const Case cases[] = {
        {2 * kMasterHz, "[dsp1] catch-up of 15200000 cycles capped at 7600000; 7600000 dropped\n"},
        {UINT64_MAX, nullptr},        // would overflow a plain multiply
        {1ull << 62, nullptr},
    };
    for (const Case& c : cases) {
        Dsp1* d = idle_dsp();
        testing::internal::CaptureStderr();
        dsp1_run(d, c.target);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(d->instructions, 7600000u);
        // The cycles beyond the cap are gone, not left owed, or the next run would go on catching
        // up.
        EXPECT_EQ(d->owed, 0);
        EXPECT_NE(log.find("capped at 7600000"), std::string::npos) << log;
        if (c.line) {
            EXPECT_EQ(log, c.line);
        }
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
        free(d);
    }
}

TEST(Dsp1Clock, RebaseKeepsOwedCyclesAndRemainder) {
    Dsp1* d = idle_dsp();
    dsp1_run(d, 10);  // 10 x 7.6M / 21.48M: three instructions and a remainder
    EXPECT_EQ(d->instructions, 3u);
    uint32_t remainder = d->remainder;
    // Ten cycles are worth 3.54 instructions; three have run and the rest stays as a remainder in
    // units of 1/kMasterHz of an instruction.
    EXPECT_EQ(remainder, 10u * 7600000u - 3u * (uint32_t)kMasterHz);
    dsp1_rebase_clock(d, 5000000000ull);
    EXPECT_EQ(d->stamp, 5000000000ull);
    EXPECT_EQ(d->remainder, remainder);
    dsp1_run(d, 5000000000ull);
    EXPECT_EQ(d->instructions, 3u) << "no gap after the rebase";
    // The 10 cycles before the rebase and these kMasterHz - 10 make one whole second. Had the
    // rebase lost the remainder, the total would be 7599999, one short.
    dsp1_run(d, 5000000000ull + kMasterHz - 10);
    EXPECT_EQ(d->instructions, 7600000u) << "the remainder carried across the rebase";

    // After a reset the stamp is 0 until the cartridge rebases it.
    dsp1_reset(d);
    EXPECT_EQ(d->stamp, 0u);
    EXPECT_EQ(d->remainder, 0u);
    dsp1_rebase_clock(d, 9000000000ull);
    dsp1_run(d, 9000000000ull + 3);
    // The reset leaves the instruction count alone. The 3 new cycles are worth 1.06 instructions,
    // which adds one to the 7600000.
    EXPECT_EQ(d->instructions, 7600001u);
    free(d);
}

TEST(Dsp1Clock, NestedRunsAndNullRecordsReturnAtOnce) {
    Dsp1* d = idle_dsp();
    // Setting the flag by hand imitates a call made from inside a run: it must neither execute nor
    // move the stamp, so the outer run loses no time.
    d->running = true;
    dsp1_run(d, kMasterHz);
    EXPECT_EQ(d->instructions, 0u);
    EXPECT_EQ(d->stamp, 0u);
    free(d);
    dsp1_run(nullptr, 100);
    dsp1_rebase_clock(nullptr, 100);
    dsp1_reset(nullptr);
    EXPECT_EQ(dsp1_read(nullptr, 0), 0);
    dsp1_write(nullptr, 0, 1);
    EXPECT_EQ(dsp1_status_register(nullptr), 0);
}

}  // namespace
