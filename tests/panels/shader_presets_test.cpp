// The shader presets: the folder scan on a real tree, the path a chosen
// preset is kept as, and the shader row's combo and buttons.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_shader_presets.h"
#include "runtime/common/os.h"
#include "tests/panels/page_driver.h"
#include "tests/support/temp_dir.h"

namespace {

// Creates the parent folders first, so a test can name a deep path directly. The path must contain
// a slash, since the folder is taken as everything before the last one. It returns void because
// the ASSERT macros need that.
void write_shader_file(const std::string& path, const char* text = "void main() {}\n") {
    ASSERT_TRUE(os_make_directories(path.substr(0, path.rfind('/')).c_str()));
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
}

// Points the presets at folder (the first scan sets the real one).
void use_folder(const std::string& folder) {
    launcher_scan_shaders();
    // Only the folder changes here. The preset list still comes from the scan above until
    // something scans again.
    g_launcher_shader_folder = folder;
}

// A tree with hidden parts, other files, a link loop and a link out.
struct ShaderTree {
    // dir is declared before root, which is built from it. The space in "my shaders" carries
    // through into every path the tests compare.
    TempDir dir;
    std::string root = dir.file("my shaders");
    ShaderTree() {
        write_shader_file(root + "/crt-royale.glslp");
        // The extension's case must not matter, here and in Bloom.GlSlP below, while the stored
        // path keeps the spelling on disk.
        write_shader_file(root + "/Sub/scan_lines.GLSL");
        write_shader_file(root + "/zz/Bloom.GlSlP");
        // Folders starting with an underscore or a dot are hidden, and the third of these files
        // shows that this holds below the top level too.
        write_shader_file(root + "/_x/hidden.glsl");
        write_shader_file(root + "/.y/hidden.glslp");
        write_shader_file(root + "/Sub/.z/deep.glsl");
        write_shader_file(root + "/notes.txt");
        // Only the last extension counts, so a name that merely contains .glsl is no shader.
        write_shader_file(root + "/Sub/readme.glsl.txt");
        write_shader_file(dir.file("outside/far.glsl"));
        // A relative link is resolved from the folder it lies in, so this one leads from Sub back
        // to root. A scan that followed it would meet the same files again and again.
        symlink("..", (root + "/Sub/loop").c_str());
        symlink(dir.file("outside").c_str(), (root + "/ext").c_str());
        use_folder(root);
    }
};

// Of the nine files, three are listed. The shown name drops the extension, turns dashes and
// underscores into spaces and capitalises the words: crt-royale.glslp becomes "Crt Royale". The
// order follows that name and not the path, so Bloom comes first although its folder is zz.
TEST(ShaderPresets, ScanListsVisibleShadersByName) {
    ShaderTree tree;
    launcher_scan_shaders();
    ASSERT_EQ(g_launcher_shader_presets.size(), 3u);
    EXPECT_EQ(g_launcher_shader_presets[0].preset_name, "Bloom");
    EXPECT_EQ(g_launcher_shader_presets[0].preset_path, tree.root + "/zz/Bloom.GlSlP");
    EXPECT_EQ(g_launcher_shader_presets[1].preset_name, "Crt Royale");
    EXPECT_EQ(g_launcher_shader_presets[2].preset_name, "Scan Lines");
    EXPECT_EQ(g_launcher_shader_presets[2].preset_path, tree.root + "/Sub/scan_lines.GLSL");

    // A folder that is gone leaves the list empty.
    g_launcher_shader_folder = tree.dir.file("gone");
    launcher_scan_shaders();
    EXPECT_TRUE(g_launcher_shader_presets.empty());
}

// One preset, two stored forms: for the first system the path inside the shader folder is put
// behind "assets/shaders/", and for the second it is made relative to the working folder.
TEST(ShaderPresets, StoredPathDependsOnTheSystem) {
    ShaderTree tree;
    std::string preset = tree.root + "/Sub/scan_lines.GLSL";
    auto owned = std::make_unique<LauncherContext>();
    LauncherContext* ctx = owned.get();
    ctx->system_title = "SUPER NINTENDO";
    EXPECT_EQ(launcher_shader_stored_path(ctx, preset.c_str()), "assets/shaders/Sub/scan_lines.GLSL");
    ctx->system_title = "PLAYSTATION";
    // The working folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(tree.dir.path.c_str()), 0);
    EXPECT_EQ(launcher_shader_stored_path(ctx, preset.c_str()), "my shaders/Sub/scan_lines.GLSL");
    ASSERT_EQ(chdir(previous), 0);
}

struct PresetRow {
    PageDriver driver;
    std::unique_ptr<LauncherContext> ctx = std::make_unique<LauncherContext>();
    PresetRow() {
        ctx->shader_offer = 1;
        driver.draw = [this](const LauncherStyle* style) { launcher_page_shader_preset(ctx.get(), style, 0.0f); };
    }
    // Gives the point where the item was found, or (-1, -1) if it wasn't. It uses EXPECT_TRUE
    // because ASSERT_TRUE can't be used in a function that returns a value.
    ImVec2 find(std::initializer_list<const char*> path, float x) {
        ImVec2 at(-1.0f, -1.0f);
        EXPECT_TRUE(driver.locate(PageDriver::page_id(path), x, &at));
        return at;
    }
};

TEST(ShaderPresets, RowPreviewsChoosesAndClears) {
    ShaderTree tree;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    // The chosen preset is stored relative to the working folder, so this step is what makes the
    // expected path start with "my shaders/".
    ASSERT_EQ(chdir(tree.dir.path.c_str()), 0);
    PresetRow row;
    row.ctx->system_title = "GAME BOY";
    EXPECT_NE(row.driver.frame().find("None"), std::string::npos);

    // Open the list, choose "Crt Royale": kept relative, and shown by name.
    ImVec2 combo = row.find({"shader", "##shader_preset"}, 120.0f);
    row.driver.click(combo);
    // Rows: "None", then the presets by name.
    ImVec2 choice;
    EXPECT_TRUE(row.driver.locate(PageDriver::combo_row_id(2, "Scan Lines"), combo.x, &choice, combo.y + 4.0f));
    ASSERT_TRUE(row.driver.locate(PageDriver::combo_row_id(1, "Crt Royale"), combo.x, &choice, combo.y + 4.0f));
    row.driver.click(choice);
    EXPECT_STREQ(row.ctx->settings.shader_preset_path, "my shaders/crt-royale.glslp");
    EXPECT_EQ(row.ctx->settings.renderer_index, 1) << "presets run on OpenGL";
    EXPECT_NE(row.driver.frame().find("Crt Royale"), std::string::npos);

    // A file outside the list reads "Custom".
    strcpy(row.ctx->settings.shader_preset_path, "/elsewhere/mine.glsl");
    EXPECT_NE(row.driver.frame().find("Custom"), std::string::npos);

    ImVec2 clear = row.find({"shader", "Clear"}, PageDriver::right_column());
    row.driver.click(clear);
    EXPECT_STREQ(row.ctx->settings.shader_preset_path, "");
    EXPECT_NE(row.driver.frame().find("None"), std::string::npos);
    ASSERT_EQ(chdir(previous), 0);
}

TEST(ShaderPresets, FolderButtonCreatesAndOpensTheFolder) {
    TempDir dir;
    // A stand-in opener on PATH records the argument it got.
    std::string bin = dir.file("bin");
    ASSERT_TRUE(os_make_directories(bin.c_str()));
    std::string record = dir.file("opened.txt");
    // The script writes to a temporary name and then renames it, so the polling loop below never
    // reads a half-written record. printf adds no newline, which allows an exact comparison.
    std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + record + ".tmp' && mv '" + record + ".tmp' '" +
                         record + "'\n";
    write_shader_file(bin + "/xdg-open", script.c_str());
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
    // Copied into a string, because setenv may invalidate the pointer getenv returned.
    std::string path = std::string(getenv("PATH") ? getenv("PATH") : "");
    // The test's folder comes first so that its xdg-open is the one found. The old entries stay
    // behind it, because the script itself needs mv.
    setenv("PATH", (bin + ":" + path).c_str(), 1);

    // The spaces, semicolon and $(x) would be split or expanded by a shell. The record matches
    // only if the path reaches the opener as one unchanged argument.
    std::string folder = dir.file("a b; $(x)/assets/shaders");
    use_folder(folder);
    PresetRow row;
    // 92 pixels left of the point where Clear is found, which lands on the Folder button beside
    // it.
    ImVec2 button = row.find({"shader", "Folder"}, PageDriver::right_column() - 64.0f - 8.0f - 20.0f);
    row.driver.click(button);
    EXPECT_TRUE(os_is_directory(folder.c_str()));
    std::vector<uint8_t> opened;
    std::string error;
    // The opener runs as its own process, so the record may appear late. The loop waits up to 500
    // times 10 ms, about five seconds, and after that the comparison fails on an empty result.
    for (int i = 0; i < 500 && !os_read_file(record.c_str(), 256u << 20, &opened, &error); i++) os_sleep_ms(10);
    EXPECT_EQ(std::string(opened.begin(), opened.end()), folder);
    setenv("PATH", path.c_str(), 1);
}

}  // namespace
