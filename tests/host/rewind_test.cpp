// The rewind ring: its size from the environment, the slots a push fills,
// browsing within the ring and committing a slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/saves/rewind.h"
#include "runtime/common/frame_count.h"
#include "tests/host/machine_state_support.h"

namespace {

class RewindRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!boot_or_skip("demo", &why)) GTEST_SKIP() << why;
        reset_ring();
    }
    void TearDown() override { reset_ring(); }
    static void reset_ring() {
        for (const char* name : {"TESSERA_REWIND", "TESSERA_REWIND_DEPTH", "TESSERA_REWIND_INTERVAL"}) unsetenv(name);
        rewind_free();
        rewind_set_host_settings(true, 0, 0);
        g_rewind.host_depth = g_rewind.host_interval = 0;
    }
    // One frame, its thumbnail and its push, as the main loop does.
    static void frame() {
        snes_run_frame(0);
        snes_render_visible_lines();
        rewind_capture_thumbnail(headless_framebuffer(), 256, 224, 256 * 4);
        rewind_push();
    }
};

TEST_F(RewindRingTest, SizeFromTheEnvironmentAndTheHost) {
    struct Case {
        const char* rewind;
        const char* depth;
        const char* interval;
        bool host_enabled;
        int32_t host_depth, host_interval;
        bool enabled;
        int32_t want_depth, want_interval;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true, 0, 0, true, 60, 6},
        {nullptr, "2", "0", true, 0, 0, true, 4, 1},
        {nullptr, "1000", "99", true, 0, 0, true, 240, 60},
        {nullptr, "", "", true, 500, 9, true, 500, 9},  // the host's values are not clamped
        {nullptr, "30", nullptr, true, 500, 9, true, 30, 9},
        {"0", nullptr, nullptr, true, 0, 0, false, 0, 0},
        {"0ff", nullptr, nullptr, true, 0, 0, false, 0, 0},
        {"", nullptr, nullptr, true, 0, 0, true, 60, 6},
        {"yes", nullptr, nullptr, true, 0, 0, true, 60, 6},
        {nullptr, nullptr, nullptr, false, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rewind ? c.rewind : "-") + " " + (c.depth ? c.depth : "-") + " " +
                     (c.interval ? c.interval : "-"));
        reset_ring();
        auto set = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1);
        };
        set("TESSERA_REWIND", c.rewind);
        set("TESSERA_REWIND_DEPTH", c.depth);
        set("TESSERA_REWIND_INTERVAL", c.interval);
        rewind_set_host_settings(c.host_enabled, c.host_depth, c.host_interval);
        testing::internal::CaptureStderr();
        rewind_init();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_rewind.enabled, c.enabled);
        if (!c.enabled) continue;
        EXPECT_EQ(g_rewind.depth, c.want_depth);
        EXPECT_EQ(g_rewind.interval, c.want_interval);
    }
}

TEST_F(RewindRingTest, PushesCommitAndBrowseBounds) {
    setenv("TESSERA_REWIND_DEPTH", "4", 1);
    setenv("TESSERA_REWIND_INTERVAL", "1", 1);
    rewind_init();
    ASSERT_TRUE(g_rewind.enabled);
    frame();
    EXPECT_FALSE(rewind_begin_browse()) << "one slot is nothing to browse";
    std::vector<uint32_t> frame_of_push;
    for (int i = 1; i < 10; i++) frame();
    for (int i = 0; i < 10; i++) frame_of_push.push_back((uint32_t)(g_frame_counter - 9 + i));
    EXPECT_EQ(g_rewind.count, 4);
    EXPECT_EQ(g_rewind.head, 10 % 4);
    const RewindSlot& newest = g_rewind.slots[(g_rewind.head + 3) % 4];
    EXPECT_TRUE(newest.valid);
    EXPECT_TRUE(newest.has_thumbnail);

    ASSERT_TRUE(rewind_begin_browse());
    EXPECT_TRUE(rewind_is_browsing());
    frame();  // nothing is pushed while browsing
    EXPECT_EQ(g_rewind.head, 10 % 4);
    rewind_step(+1);
    EXPECT_EQ(g_rewind.browse_offset, 0) << "newer than the newest stays there";
    for (int i = 0; i < 6; i++) rewind_step(-1);
    EXPECT_EQ(g_rewind.browse_offset, 3) << "older than the oldest stays there";
    rewind_step(+1);
    ASSERT_EQ(g_rewind.browse_offset, 2);

    uint32_t third_newest = frame_of_push[7];
    ASSERT_TRUE(rewind_commit_selected());
    EXPECT_FALSE(rewind_is_browsing());
    EXPECT_EQ(g_frame_counter, third_newest);
    EXPECT_EQ(g_rewind.count, 2);
    EXPECT_EQ(g_rewind.head, (10 - 2) % 4);
    EXPECT_FALSE(rewind_commit_selected()) << "only while browsing";

    ASSERT_TRUE(rewind_begin_browse());
    rewind_cancel_browse();
    EXPECT_FALSE(rewind_is_browsing());
    EXPECT_EQ(g_rewind.count, 2);
}

// Each slot keeps the picture of the frame it was pushed on, whatever the
// interval: the frames in between are never its picture.
TEST_F(RewindRingTest, EachSlotKeepsThePictureOfItsFrame) {
    for (int interval : {1, 3, 5}) {
        reset_ring();
        setenv("TESSERA_REWIND_DEPTH", "4", 1);
        setenv("TESSERA_REWIND_INTERVAL", std::to_string(interval).c_str(), 1);
        rewind_init();
        ASSERT_TRUE(g_rewind.enabled);
        std::vector<uint32_t> picture(256 * 224);
        for (uint32_t f = 1; f <= 4u * (uint32_t)interval; f++) {
            std::fill(picture.begin(), picture.end(), f);
            rewind_capture_thumbnail(picture.data(), 256, 224, 256 * 4);
            rewind_push();
        }
        ASSERT_EQ(g_rewind.count, 4) << "interval " << interval;
        for (int k = 0; k < 4; k++) {
            const RewindSlot& slot = g_rewind.slots[k];
            ASSERT_TRUE(slot.has_thumbnail) << "interval " << interval << " slot " << k;
            EXPECT_EQ(slot.thumbnail[0], (uint32_t)(interval * (k + 1)) | 0xFF000000u)
                << "interval " << interval << " slot " << k;
        }
    }
}

// A slot whose image no longer loads stays where the ring is.
TEST_F(RewindRingTest, RefusedSlotLeavesTheRing) {
    setenv("TESSERA_REWIND_INTERVAL", "1", 1);
    rewind_init();
    for (int i = 0; i < 3; i++) frame();
    RewindSlot& slot = g_rewind.slots[0];
    slot.state[0] = 'X';
    ASSERT_TRUE(rewind_begin_browse());
    rewind_step(-1);
    rewind_step(-1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rewind_commit_selected());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[snes_rewind] snapshot 2 refused; staying put"),
              std::string::npos);
    EXPECT_EQ(g_rewind.count, 3);
    EXPECT_EQ(g_rewind.head, 3);
}

}  // namespace
