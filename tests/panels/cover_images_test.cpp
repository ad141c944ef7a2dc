// The cover images of a disc's artwork folder: which keys name a folder,
// which files count and in what order, and the cache that turns them into
// textures once per disc serial within its pixel budget.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_game_page.h"
#include "tests/panels/fake_cover_textures.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A key is accepted from 1 to 64 bytes long, made of ASCII letters, digits, dots, dashes and
// underscores in these cases. A dot may stand inside a key but not begin it, which rules out both
// hidden folders and "..", and a separator of either kind is refused, so a key cannot lead out of
// the artwork root.
TEST(CoverImages, KeysThatNameAFolder) {
    // The two lengths sit on either side of the limit. Both strings must outlive the table, which
    // holds only their c_str() pointers.
    const std::string longest(64, 'A');
    const std::string too_long(65, 'A');
    struct Case {
        const char* key;
        bool valid;
    } cases[] = {
        {"SLUS-00594", true}, {"a.b_c-9", true},     {longest.c_str(), true}, {too_long.c_str(), false},
        {"", false},          {nullptr, false},      {".hidden", false},      {"SLUS 00594", false},
        {"../x", false},      {"a/b", false},        {"a\\b", false},         {"\xC3\xA9t\xC3\xA9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_cover_key_valid(c.key), c.valid) << (c.key ? c.key : "(none)");
}

// The rank comes from a word in the file name, whatever its letter case: front 0, back 1, disc 2,
// anything else 3. With several words the lowest rank wins, so "cover_front_back.jpg" is 0.
TEST(CoverImages, RankAndOrder) {
    struct Case {
        const char* path;
        int rank;
    } cases[] = {
        {"/a/FRONT.png", 0},   {"/a/cover_front_back.jpg", 0}, {"/a/Back.tga", 1}, {"/a/disc-2.png", 2},
        {"/a/extra.png", 3},   {"/front/x.png", 3},  // only the file name counts
        {"C:\\art\\Front.jpg", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_cover_rank(c.path), c.rank) << c.path;
    // Equal ranks fall back to the full paths, bytewise.
    EXPECT_TRUE(launcher_cover_before("/a/front.png", "/a/back.png"));
    EXPECT_FALSE(launcher_cover_before("/a/back.png", "/a/front.png"));
    // Both names rank 3, so the bytes decide: 'E' is 0x45 and 'e' is 0x65.
    EXPECT_TRUE(launcher_cover_before("/a/Extra.png", "/a/extra.png"));
    // The byte 0xC3 follows 'z' (0x7A) only when bytes compare as unsigned; as a signed char it
    // would be negative and come first.
    EXPECT_TRUE(launcher_cover_before("/a/z.png", "/a/\xC3\xA9.png"));
    // A sort needs a strict order, in which no element comes before itself.
    EXPECT_FALSE(launcher_cover_before("/a/x.png", "/a/x.png"));
}

// A file of the given size without writing its bytes.
void sized_file(const std::string& path, off_t size) {
    // truncate() does not create a file, so an empty one must exist before it can be grown.
    put_text(path, "");
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

TEST(CoverImages, ListingOfARealTree) {
    TempDir root;
    const std::string folder = root.file("SLUS-00594");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // Extensions count in any letter case. The file named just "png" has no dot and thus no
    // extension, and it is left out like the .txt and .gif files.
    for (const char* name : {"extra.JPEG", "back.png", "Front.Jpg", "disc.TGA", "notes.txt", "cover.gif", "png"})
        put_text(folder + "/" + name, "x");
    // The size limit is inclusive: a file of exactly kLauncherCoverFileMax bytes is listed, one
    // byte more is not.
    sized_file(folder + "/largest front.png", (off_t)kLauncherCoverFileMax);
    sized_file(folder + "/too large front.png", (off_t)kLauncherCoverFileMax + 1);
    ASSERT_EQ(mkdir((folder + "/folder.png").c_str(), 0755), 0);
    // Symbolic links are left out wherever they point, inside the folder here and outside it
    // below. Followed, "link front.png" would rank 0 and appear among the first.
    ASSERT_EQ(symlink((folder + "/back.png").c_str(), (folder + "/link front.png").c_str()), 0);
    put_text(root.file("outside.png"), "x");
    ASSERT_EQ(symlink(root.file("outside.png").c_str(), (folder + "/outside.png").c_str()), 0);

    // Two files rank 0, and 'F' (0x46) puts "Front.Jpg" ahead of "largest front.png"; ranks 1, 2
    // and 3 follow.
    const std::vector<std::string> expected = {folder + "/Front.Jpg", folder + "/largest front.png",
                                               folder + "/back.png", folder + "/disc.TGA", folder + "/extra.JPEG"};
    EXPECT_EQ(launcher_list_images(root.path.c_str(), "SLUS-00594"), expected);
    // A root given with its trailing slash names the same folder.
    EXPECT_EQ(launcher_list_images((root.path + "/").c_str(), "SLUS-00594"), expected);
}

TEST(CoverImages, NothingForABadKeyOrAMissingFolder) {
    TempDir root;
    // This folder really exists and holds an image, so the empty list below is due to the space in
    // its key and not to a missing folder.
    put_covers(root, "SLUS 00594", {{"front.png", "x"}});
    // An empty key joined to the root would name the root itself, where this image would then be
    // found.
    put_text(root.file("top.png"), "x");
    EXPECT_TRUE(launcher_list_images(root.path.c_str(), "SLUS 00594").empty());
    EXPECT_TRUE(launcher_list_images(root.path.c_str(), "..").empty());
    EXPECT_TRUE(launcher_list_images(root.path.c_str(), "").empty());
    EXPECT_TRUE(launcher_list_images(root.path.c_str(), "MISSING").empty());
    EXPECT_TRUE(launcher_list_images(nullptr, "SLUS-00594").empty());
}

TEST(CoverCache, LoadsOncePerSerialAndReleasesOnChange) {
    FakeTextures fake;
    TempDir root;
    put_covers(root, "SLUS-1", {{"back.png", "10 20"}, {"front.png", "30 40"}, {"broken.png", "bad"}});
    put_covers(root, "SLUS-2", {{"front.png", "5 5"}});
    auto ctx = make_context();
    ctx->artwork_root = root.path.c_str();

    choose_serial(ctx.get(), "SLUS-1");
    // Three files and three updates give three loads, not nine: an unchanged serial loads nothing
    // again, not even the file that failed to decode.
    for (int frame = 0; frame < 3; frame++) launcher_cover_cache_update(ctx.get());
    EXPECT_EQ(fake.loads, 3);
    ASSERT_EQ(g_launcher_cover_cache.textures.size(), 2u);  // the broken one is skipped
    EXPECT_EQ(g_launcher_cover_cache.textures[0].width, 30);  // front first
    // The failed file keeps its path but has no texture, so positions in paths and textures need
    // not agree.
    EXPECT_EQ(g_launcher_cover_cache.paths.size(), 3u);

    // Index 1 would lie past the end of the next disc's single cover, so a change of serial has to
    // reset the view as well.
    g_launcher_cover_cache.index = 1;
    g_launcher_cover_cache.enlarged = true;
    choose_serial(ctx.get(), "SLUS-2");
    launcher_cover_cache_update(ctx.get());
    EXPECT_EQ(fake.loads, 4);
    EXPECT_EQ(FakeTextures::live.size(), 1u);  // the first disc's covers were given back
    EXPECT_EQ(g_launcher_cover_cache.index, 0u);
    EXPECT_FALSE(g_launcher_cover_cache.enlarged);
    EXPECT_EQ(g_launcher_cover_cache.key, "SLUS-2");

    // A serial filling its whole field is read without a terminator.
    std::memset(ctx->disc_check.serial, 'A', sizeof ctx->disc_check.serial);
    launcher_cover_cache_update(ctx.get());
    EXPECT_EQ(g_launcher_cover_cache.key, std::string(sizeof ctx->disc_check.serial, 'A'));
    // No folder bears this key, so the cache takes the new key, releases the SLUS-2 texture and
    // holds nothing.
    EXPECT_TRUE(FakeTextures::live.empty());

    launcher_cover_cache_reset();
    EXPECT_TRUE(g_launcher_cover_cache.key.empty());
    EXPECT_TRUE(g_launcher_cover_cache.paths.empty());
}

TEST(CoverCache, KeepsAtMostThePixelBudget) {
    FakeTextures fake;
    TempDir root;
    // 4096 x 4096 twice is the whole budget: the third and a later 1 x 1
    // are given back.
    put_covers(root, "SLUS-1",
               {{"1 front.png", "4096 4096"}, {"2 back.png", "4096 4096"}, {"3 disc.png", "4096 4096"},
                {"4 extra.png", "1 1"}});
    auto ctx = make_context();
    ctx->artwork_root = root.path.c_str();
    choose_serial(ctx.get(), "SLUS-1");
    launcher_cover_cache_update(ctx.get());
    // All four files are loaded, since the fake learns a cover's size only by loading it; the two
    // over budget are released afterwards.
    EXPECT_EQ(fake.loads, 4);
    ASSERT_EQ(g_launcher_cover_cache.textures.size(), 2u);
    EXPECT_EQ(FakeTextures::live.size(), 2u);
    uint64_t pixels = 0;
    // Widening before the multiplication keeps the product out of int. The sum is 2 x 16,777,216 =
    // 33,554,432 pixels, so a total equal to the budget is still allowed.
    for (const LauncherTexture& t : g_launcher_cover_cache.textures) pixels += (uint64_t)t.width * t.height;
    EXPECT_EQ(pixels, kLauncherCoverPixelsMax);
}

}  // namespace
