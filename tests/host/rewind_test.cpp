// The rewind ring: its size from the environment, the slots a push fills,
// browsing within the ring and committing a slot, which must bring back the
// machine of its frame however often the ring has wrapped, been committed
// into or emptied, and whatever the length of each image.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_state.h"
#include "host/osd.h"
#include "host/overlay.h"
#include "host/overlay_draw.h"
#include "host/pacer.h"
#include "host/saves/rewind.h"
#include "host/statemenu.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/game_info.h"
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
    EXPECT_TRUE(g_rewind.slots[(g_rewind.head + 3) % 4].has_thumbnail);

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
// interval, the right way up: the frames in between are never its picture.
TEST_F(RewindRingTest, EachSlotKeepsThePictureOfItsFrame) {
    for (int interval : {1, 3, 5}) {
        reset_ring();
        setenv("TESSERA_REWIND_DEPTH", "4", 1);
        setenv("TESSERA_REWIND_INTERVAL", std::to_string(interval).c_str(), 1);
        rewind_init();
        ASSERT_TRUE(g_rewind.enabled);
        // Each quarter of the frame in its own colour: f, f + 100 (right),
        // f + 200 (bottom), f + 300.
        std::vector<uint32_t> picture(256 * 224);
        for (uint32_t f = 1; f <= 4u * (uint32_t)interval; f++) {
            for (int y = 0; y < 224; y++)
                for (int x = 0; x < 256; x++) picture[y * 256 + x] = f + 100 * (x >= 128) + 200 * (y >= 112);
            rewind_capture_thumbnail(picture.data(), 256, 224, 256 * 4);
            rewind_push();
        }
        ASSERT_EQ(g_rewind.count, 4) << "interval " << interval;
        const int32_t w = kRewindPictureWidth, h = kRewindPictureHeight;
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE("interval " + std::to_string(interval) + " slot " + std::to_string(k));
            const RewindSlot& slot = g_rewind.slots[k];
            ASSERT_TRUE(slot.has_thumbnail);
            uint32_t f = (uint32_t)(interval * (k + 1)) | 0xFF000000u;
            EXPECT_EQ(slot.thumbnail[0], f);
            EXPECT_EQ(slot.thumbnail[w - 1], f + 100);
            EXPECT_EQ(slot.thumbnail[(h - 1) * w], f + 200);
            EXPECT_EQ(slot.thumbnail[h * w - 1], f + 300);
        }
    }
}

// What the ring held at each push, as the test follows it: a commit drops
// the newer pushes, as the ring does.
struct Pushed {
    uint32_t frame;
    uint64_t machine;
    std::vector<uint8_t> extra;
};

// Title data after the machine body, of the length the test sets before
// each push; a load puts it in g_extra_loaded.
std::vector<uint8_t> g_extra_saved, g_extra_loaded;

void write_extra(StateStream* s) {
    uint32_t length = (uint32_t)g_extra_saved.size();
    state_transfer(s, &length);
    s->transfer(s, g_extra_saved.data(), length);
}

bool read_extra(StateStream* s, uint32_t) {
    uint32_t length = 0;
    state_transfer(s, &length);
    if (s->error || length > 8192) return false;
    g_extra_loaded.resize(length);
    s->transfer(s, g_extra_loaded.data(), length);
    return !s->error;
}

class RewindHistoryTest : public RewindRingTest {
protected:
    std::vector<Pushed> history;
    void push(size_t extra_length = 0) {
        g_extra_saved.resize(extra_length);
        for (size_t i = 0; i < extra_length; i++) g_extra_saved[i] = (uint8_t)(i * 7 + g_frame_counter);
        frame();
        history.push_back({g_frame_counter, machine_digest(), g_extra_saved});
        if (history.size() > (size_t)g_rewind.depth) history.erase(history.begin());
    }
    void commit_and_check(int32_t offset) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        ASSERT_TRUE(rewind_begin_browse());
        for (int32_t k = 0; k < offset; k++) rewind_step(-1);
        ASSERT_TRUE(rewind_commit_selected());
        history.resize(history.size() - (size_t)offset);
        ASSERT_EQ(g_rewind.count, (int32_t)history.size());
        EXPECT_EQ(g_frame_counter, history.back().frame);
        EXPECT_EQ(machine_digest(), history.back().machine);
    }
};

// Slots written over after the ring wrapped, and steps taken after a
// commit, all bring back their own frame.
TEST_F(RewindHistoryTest, EverySlotRestoresItsFrameAfterWrapsAndCommits) {
    setenv("TESSERA_REWIND_DEPTH", "4", 1);
    setenv("TESSERA_REWIND_INTERVAL", "1", 1);
    rewind_init();
    struct Step {
        int32_t pushes, commit;
    };
    const Step script[] = {{11, 2}, {3, 3}, {1, 0}, {5, 1}, {0, 2}, {9, 3}};
    for (const Step& s : script) {
        for (int32_t i = 0; i < s.pushes; i++) push();
        commit_and_check(s.commit);
    }
}

// Images grow and shrink from push to push; each slot still brings back
// its own title data with its machine.
TEST_F(RewindHistoryTest, ImagesOfChangingLength) {
    GameInfo* saved = g_game_info;
    GameInfo info = *g_game_info;
    info.state_extra_writer = write_extra;
    info.state_extra_reader = read_extra;
    g_game_info = &info;
    setenv("TESSERA_REWIND_DEPTH", "6", 1);
    setenv("TESSERA_REWIND_INTERVAL", "1", 1);
    rewind_init();
    const size_t lengths[] = {40, 3000, 0, 17, 2048, 5, 4000, 1, 999};
    for (size_t length : lengths) push(length);
    for (int32_t offset : {1, 2, 1}) {
        commit_and_check(offset);
        EXPECT_EQ(g_extra_loaded, history.back().extra);
    }
    for (size_t length : {3000, 2, 700}) push(length);
    commit_and_check(3);
    EXPECT_EQ(g_extra_loaded, history.back().extra);
    g_game_info = saved;
}

// A new history (after a load or a reset) starts from an empty ring in the
// memory the old one used.
TEST_F(RewindHistoryTest, ClearingKeepsTheMemory) {
    setenv("TESSERA_REWIND_DEPTH", "4", 1);
    setenv("TESSERA_REWIND_INTERVAL", "1", 1);
    rewind_init();
    for (int i = 0; i < 6; i++) push();
    const RewindSlot* slots = g_rewind.slots;
    const uint8_t* steps = g_rewind.steps;
    rewind_clear();
    history.clear();
    EXPECT_EQ(g_rewind.count, 0);
    EXPECT_FALSE(rewind_begin_browse());
    for (int i = 0; i < 3; i++) push();
    EXPECT_EQ(g_rewind.slots, slots);
    EXPECT_EQ(g_rewind.steps, steps);
    commit_and_check(2);
}

// A slot whose image no longer rebuilds or loads leaves the ring and the
// machine where they are: a damaged step spoils its own slot and the older
// ones, a damaged newest image every slot.
TEST_F(RewindRingTest, RefusedSlotLeavesTheRing) {
    struct Case {
        const char* damage;
        int32_t offset;
    };
    const Case cases[] = {{"oldest step", 2}, {"newest image", 0}, {"newest image", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.damage) + " " + std::to_string(c.offset));
        reset_ring();
        setenv("TESSERA_REWIND_INTERVAL", "1", 1);
        rewind_init();
        for (int i = 0; i < 3; i++) frame();
        if (std::string(c.damage) == "oldest step") g_rewind.slots[0].step[0] ^= 0xFF;
        else g_rewind.newest[0] = 'X';
        uint64_t before = machine_digest();
        ASSERT_TRUE(rewind_begin_browse());
        for (int32_t k = 0; k < c.offset; k++) rewind_step(-1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(rewind_commit_selected());
        std::string refused = "[snes_rewind] snapshot " + std::to_string(c.offset) + " refused; staying put";
        EXPECT_NE(testing::internal::GetCapturedStderr().find(refused), std::string::npos);
        EXPECT_EQ(g_rewind.count, 3);
        EXPECT_EQ(g_rewind.head, 3);
        EXPECT_EQ(machine_digest(), before);
    }
}

// Whether the filmstrip's label band (rows 10 to 25) shows the text in its
// colour, wherever along the band it stands.
bool label_shows(const uint32_t* strip, int32_t width, const std::string& text) {
    const int32_t w = 16 * (int32_t)text.size(), h = 16;
    std::vector<uint32_t> drawn((size_t)w * h, 0);
    osd_draw_text_scaled(drawn.data(), w, h, 0, 0, text.c_str(), 1);
    for (int32_t at = 0; at + w <= width; at++) {
        bool same = true;
        for (int32_t y = 0; y < h && same; y++)
            for (int32_t x = 0; x < w && same; x++)
                same = (drawn[(size_t)y * w + x] != 0) == (strip[(size_t)(10 + y) * width + at + x] == 0xffe2e5eb);
        if (same) return true;
    }
    return false;
}

// The strip's label and the toast of going back give one figure, spelt
// alike: how far before the frozen frame the selected slot lies, at the
// game's rate, the frames since the newest slot included.
TEST_F(RewindRingTest, TheLabelSaysWhatGoingBackSays) {
    struct Case {
        const char* interval;
        int frames, steps;
        const char* toast;
    };
    // The distances are the demo's, at the rate games run at by default.
    struct Rate {
        double was = g_sim_rate_hz;
        Rate() { g_sim_rate_hz = kHostDefaultSimHz; }
        ~Rate() { g_sim_rate_hz = was; }
    } rate;
    const Case cases[] = {
        {"6", 6 * 6 + 5, 4, "Went back 0.5 s"},  // 4 x 6 + 5 = 29 frames
        {"6", 6 * 3, 0, "Went back 0.0 s"},      // the newest slot, just taken
        {"60", 60 * 4 + 10, 3, "Went back 3.2 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.interval) + " " + std::to_string(c.frames) + " " + std::to_string(c.steps));
        reset_ring();
        setenv("TESSERA_REWIND_INTERVAL", c.interval, 1);
        testing::internal::CaptureStderr();
        rewind_init();
        for (int i = 0; i < c.frames; i++) frame();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(rewind_begin_browse());
        for (int i = 0; i < c.steps; i++) rewind_step(-1);
        const uint32_t* px = nullptr;
        int32_t w = 0, h = 0;
        ASSERT_EQ(rewind_render(&px, &w, &h), 1);
        const std::vector<uint32_t> strip(px, px + (size_t)w * h);
        osd_reset();
        overlay_filmstrip_key(SDLK_RETURN, false);
        const std::string toast = g_osd.toast;
        osd_reset();
        EXPECT_EQ(toast, c.toast);
        const std::string figure = toast.substr(std::string("Went back ").size());
        EXPECT_TRUE(label_shows(strip.data(), w, "-" + figure)) << "no \"-" << figure << "\" on the strip";
    }
}

}  // namespace
