// The save-state menu's input state machine against a fake clock, its slot
// actions and thumbnails in a scratch saves directory, and the filmstrip's
// mapping from ring offsets to boxes and its time label.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_state.h"
#include "host/osd.h"
#include "host/pacer.h"
#include "host/saves/rewind.h"
#include "host/saves/savestate.h"
#include "host/saves/savestate_envelope.h"
#include "host/statemenu.h"
#include "runtime/common/os.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/joypad.h"
#include "tests/support/cwd_guard.h"
#include "tests/support/temp_dir.h"

namespace {

class StateMenuTest : public testing::Test {
protected:
    // The slots' file names follow the running game's: these cases name
    // them with no game, whatever machine an earlier case booted.
    void SetUp() override {
        saved_game = g_game_info;
        g_game_info = nullptr;
        statemenu_reset();
        osd_reset();
    }
    void TearDown() override {
        statemenu_reset();
        g_game_info = saved_game;
    }
    GameInfo* saved_game = nullptr;
};

TEST_F(StateMenuTest, ChordOpensOnceAndCloses) {
    EXPECT_EQ(statemenu_try_open(kPadSelect | kPadR), 1);
    for (int i = 0; i < 5; i++) {  // held on: no second opening
        EXPECT_EQ(statemenu_try_open(kPadSelect | kPadR), 0);
        statemenu_on_pad(kPadSelect | kPadR, 100);
    }
    EXPECT_TRUE(statemenu_is_open());
    statemenu_on_pad(0, 110);
    statemenu_on_pad(kPadSelect | kPadR, 120);  // pressed afresh
    EXPECT_FALSE(statemenu_is_open());
    EXPECT_EQ(statemenu_try_open(kPadSelect), 0);
}

// The captured thumbnail is the last picture offered while the menu was
// closed, with alpha forced; pictures offered while it is open do not count.
TEST_F(StateMenuTest, CapturedThumbnailIsTheLastPictureBeforeOpening) {
    const int32_t w = 256, h = 224, pitch = 300 * 4;
    std::vector<uint32_t> a(300 * h, 0x00112233u), b(300 * h, 0x00445566u), c(300 * h, 0x00778899u);
    a[(h * 111 / 112) * 300 + w * 127 / 128] = 0x00abcdefu;  // the source of the last thumbnail pixel
    EXPECT_FALSE(g_statemenu.captured_valid);
    statemenu_capture_game_frame(c.data(), w, h, pitch);
    statemenu_capture_game_frame(a.data(), w, h, pitch);
    ASSERT_EQ(statemenu_try_open(kPadSelect | kPadR), 1);
    statemenu_capture_game_frame(b.data(), w, h, pitch);
    ASSERT_TRUE(g_statemenu.captured_valid);
    EXPECT_EQ(g_statemenu.captured[0], 0xff112233u);
    EXPECT_EQ(g_statemenu.captured[kThumbWidth * kThumbHeight - 1], 0xffabcdefu);
    statemenu_close();
    EXPECT_EQ(g_statemenu.captured[0], 0xff112233u);
    statemenu_capture_game_frame(nullptr, w, h, pitch);  // no picture: the last one stays
    statemenu_capture_game_frame(c.data(), w, h, pitch);
    statemenu_on_pad(0, 0);
    ASSERT_EQ(statemenu_try_open(kPadSelect | kPadR), 1);
    EXPECT_EQ(g_statemenu.captured[0], 0xff778899u);
}

TEST_F(StateMenuTest, HeldDirectionRepeatsAfterTheDelay) {
    ASSERT_EQ(statemenu_try_open(kPadSelect | kPadR), 1);
    statemenu_on_pad(0, 0);
    struct Step {
        uint32_t pad, now;
        int32_t cursor;
    };
    const Step steps[] = {
        {kPadDown, 1000, 1}, {kPadDown, 1349, 1}, {kPadDown, 1350, 2}, {kPadDown, 1439, 2}, {kPadDown, 1440, 3},
        {kPadDown | kPadUp, 1530, 4},  // Down wins
        {0, 1540, 4},   {kPadUp, 1550, 3},     {kPadUp, 1899, 3}, {kPadUp, 1900, 2},
    };
    for (const Step& s : steps) {
        statemenu_on_pad(s.pad, s.now);
        EXPECT_EQ(g_statemenu.cursor, s.cursor) << s.now;
    }
    // Deadlines across the 32-bit wrap of the millisecond clock.
    statemenu_on_pad(0, 0);
    statemenu_on_pad(kPadDown, 0xffffff00u);
    statemenu_on_pad(kPadDown, 0xffffff00u + 350);
    EXPECT_EQ(g_statemenu.cursor, 4);
}

TEST_F(StateMenuTest, CursorWrapsAndRowsFollowIt) {
    ASSERT_EQ(statemenu_try_open(kPadSelect | kPadR), 1);
    statemenu_move_cursor(-1);
    EXPECT_EQ(g_statemenu.cursor, 12);
    const uint32_t* px;
    int32_t w, h;
    ASSERT_EQ(statemenu_get_image(&px, &w, &h), 1);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 448);
    // The cursor's row (QUICK, third from the top) has the highlight.
    EXPECT_EQ(px[(276 + 1) * 512 + 21], 0xff2b2830u);
    EXPECT_EQ(px[(52 + 1) * 512 + 21], 0xff191d27u);
    statemenu_move_cursor(1);
    EXPECT_EQ(g_statemenu.cursor, 0);
    ASSERT_EQ(statemenu_get_image(&px, &w, &h), 1);
    EXPECT_EQ(px[(52 + 1) * 512 + 21], 0xff2b2830u);
    struct Key {
        int32_t code;
        int32_t cursor;
    };
    const Key keys[] = {{'1', 0}, {'9', 8}, {'0', 9}, {'-', 10}, {'=', 11}, {'q', 12}, {'x', 12}};
    for (const Key& k : keys) {
        statemenu_on_key(k.code, false);
        EXPECT_EQ(g_statemenu.cursor, k.cursor) << k.code;
    }
    statemenu_on_key('1', true);  // a repeated key-down is ignored
    EXPECT_EQ(g_statemenu.cursor, 12);
    statemenu_on_key(27, false);
    EXPECT_FALSE(statemenu_is_open());
    EXPECT_EQ(statemenu_get_image(&px, &w, &h), 0);
    EXPECT_EQ(px, nullptr);
}

struct InScratchDir {
    TempDir dir;
    CwdGuard cwd{dir.path};
};

TEST_F(StateMenuTest, LoadingAnEmptySlotSaysSo) {
    InScratchDir scratch;
    ASSERT_EQ(statemenu_try_open(kPadSelect | kPadR), 1);
    statemenu_on_key('5', false);
    statemenu_on_pad(0, 0);
    statemenu_on_pad(kPadA, 10);
    EXPECT_STREQ(g_statemenu.status, "SLOT 05 IS EMPTY");
    EXPECT_STREQ(g_osd.toast, "Slot 5 empty");
    EXPECT_TRUE(statemenu_is_open());
    statemenu_on_key('q', false);
    statemenu_activate(0);
    EXPECT_STREQ(g_statemenu.status, "QUICK SLOT IS EMPTY");
    EXPECT_STREQ(g_osd.toast, "Quick slot is empty");
}

// A state the loader refuses says why in the toast, under the menu's short
// status, for a slot and for the quick state alike.
TEST_F(StateMenuTest, ARefusedStateSaysWhy) {
    InScratchDir scratch;
    ASSERT_TRUE(os_make_directory("saves"));
    std::string error;
    for (int slot : {4, kSavestateQuickSlot}) {
        char path[512];
        ASSERT_TRUE(savestate_slot_path(slot, path, sizeof path));
        ASSERT_TRUE(os_write_file_atomic(path, "words", 5, &error)) << error;
    }
    ASSERT_EQ(statemenu_try_open(kPadSelect | kPadR), 1);
    statemenu_on_key('5', false);
    statemenu_activate(0);
    EXPECT_STREQ(g_statemenu.status, "LOAD FAILED: SLOT 05");
    const std::string why = savestate_refusal_reason();
    ASSERT_FALSE(why.empty());
    EXPECT_EQ(std::string(g_osd.toast), "Slot 5 load failed: " + why);
    statemenu_on_key('q', false);
    statemenu_activate(0);
    EXPECT_STREQ(g_statemenu.status, "QUICK LOAD FAILED");
    EXPECT_EQ(std::string(g_osd.toast), "Quick load failed: " + why);
}

TEST_F(StateMenuTest, OnlyWholeThumbnailsAreShown) {
    InScratchDir scratch;
    ASSERT_TRUE(os_make_directory("saves"));
    std::vector<uint32_t> thumb(kThumbWidth * kThumbHeight, 0xff336699u);
    ASSERT_TRUE(savestate_thumbnail_write("saves/save0.sav", thumb.data()));
    ASSERT_TRUE(savestate_thumbnail_write("saves/save1.sav", thumb.data()));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(os_read_file("saves/save1.sav.thumb", 256u << 20, &bytes, nullptr));
    bytes.pop_back();  // 57,355 bytes
    std::string error;
    ASSERT_TRUE(os_write_file_atomic("saves/save1.sav.thumb", bytes.data(), bytes.size(), &error));
    bytes[0] = 'X';
    bytes.push_back(0);
    ASSERT_TRUE(os_write_file_atomic("saves/save2.sav.thumb", bytes.data(), bytes.size(), &error));
    statemenu_load_thumbnails();
    EXPECT_TRUE(g_statemenu.thumb_valid[0]);
    EXPECT_FALSE(g_statemenu.thumb_valid[1]);
    EXPECT_FALSE(g_statemenu.thumb_valid[2]);
    ASSERT_EQ(statemenu_try_open(kPadSelect | kPadR), 1);
    statemenu_on_key('2', false);
    const uint32_t* px;
    int32_t w, h;
    ASSERT_EQ(statemenu_get_image(&px, &w, &h), 1);
    EXPECT_EQ(px[(52 + 3 + 10) * 512 + 108 + 10], 0xff336699u);   // slot 01's thumbnail
    EXPECT_EQ(px[(164 + 3 + 10) * 512 + 108 + 10], 0xff242a35u);  // slot 02: the empty box
}

// A ring of ten snapshots whose thumbnails hold their age (0 newest).
struct FakeRewindRing {
    std::vector<RewindSlot> slots;
    double rate = g_sim_rate_hz;  // the label's seconds are the game's
    explicit FakeRewindRing(int32_t count, int32_t offset, int32_t interval) : slots(12) {
        g_sim_rate_hz = kHostDefaultSimHz;
        memset(&g_rewind, 0, sizeof g_rewind);
        g_rewind.slots = slots.data();
        g_rewind.depth = 12;
        g_rewind.head = 5;
        g_rewind.count = count;
        g_rewind.interval = interval;
        g_rewind.browsing = true;
        g_rewind.browse_offset = offset;
        for (int32_t age = 0; age < count; age++) {
            RewindSlot& s = slots[((g_rewind.head - age - 1) % 12 + 12) % 12];
            s.has_thumbnail = true;
            for (uint32_t& p : s.thumbnail) p = 0xff000000u | (uint32_t)(age + 1);
        }
    }
    ~FakeRewindRing() {
        memset(&g_rewind, 0, sizeof g_rewind);
        g_sim_rate_hz = rate;
    }
};

// The age shown in each of the six boxes, -1 for an empty position.
std::vector<int> boxes(const uint32_t* px) {
    std::vector<int> out;
    for (int j = 0; j < 6; j++) {
        uint32_t p = px[(42 + 30) * 512 + 78 * j + 12 + 30];
        out.push_back(p == 0xe0101014u ? -1 : (int)(p & 0xff) - 1);  // an empty position keeps the background
    }
    return out;
}

TEST(Filmstrip, BoxesRunOldestLeftAroundTheSelection) {
    const uint32_t* px;
    int32_t w, h;
    {
        FakeRewindRing ring(3, 0, 6);
        ASSERT_EQ(rewind_render(&px, &w, &h), 1);
        EXPECT_EQ(w, 512);
        EXPECT_EQ(h, 176);
        EXPECT_EQ(boxes(px), (std::vector<int>{-1, -1, -1, 2, 1, 0}));
        EXPECT_EQ(px[41 * 512 + 78 * 5 + 11], 0xffffffffu);  // newest selected
        EXPECT_EQ(px[41 * 512 + 78 * 4 + 11], 0xff404048u);
    }
    {
        FakeRewindRing ring(10, 7, 6);
        ASSERT_EQ(rewind_render(&px, &w, &h), 1);
        EXPECT_EQ(boxes(px), (std::vector<int>{9, 8, 7, 6, 5, 4}));
        EXPECT_EQ(px[41 * 512 + 78 * 2 + 11], 0xffffffffu);
        // Position bar: 488 - 7 * 488 / 9 = 109 columns lit.
        EXPECT_EQ(px[31 * 512 + 12 + 108], 0xffe0e0e0u);
        EXPECT_EQ(px[31 * 512 + 12 + 109], 0xff303030u);
    }
    memset(&g_rewind, 0, sizeof g_rewind);
    EXPECT_EQ(rewind_render(&px, &w, &h), 0);
}

// The time label drawn alone, to compare pictures of texts.
std::vector<uint32_t> label_picture(int32_t offset, int32_t interval) {
    FakeRewindRing ring(12, offset, interval);
    const uint32_t* px;
    int32_t w, h;
    EXPECT_EQ(rewind_render(&px, &w, &h), 1);
    return std::vector<uint32_t>(px + 12 * 512 + 200, px + 12 * 512 + 500);
}

TEST(Filmstrip, TimeLabelRoundsTenthsUp) {
    // At the game's 60.1 frames a second: offset 5 x interval 6 = 0.5 s and
    // 10 x 6 = 1.0 s differ; 1 x 58 = 0.965 s reads 1.0 s.
    EXPECT_NE(label_picture(5, 6), label_picture(10, 6));
    std::vector<uint32_t> one = label_picture(10, 6);
    FakeRewindRing ring(12, 1, 58);  // 0.965 s
    const uint32_t* px;
    int32_t w, h;
    ASSERT_EQ(rewind_render(&px, &w, &h), 1);
    EXPECT_EQ(std::vector<uint32_t>(px + 12 * 512 + 200, px + 12 * 512 + 500), one);
}

}  // namespace
