// The pickers of the pages: the dialog each one shows, and that a chosen
// path reaches its setter while a cancel or an overlong path changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "tests/panels/picker_test_support.h"

namespace {

struct Row {
    const char* name;
    std::function<void(LauncherContext*)> open;
    std::vector<std::string> args;  // what zenity is given
    std::function<std::string(const LauncherContext&)> stored;
};

std::vector<Row> rows() {
    return {
        {"HD pack", launcher_pick_hd_pack_folder,
         {"--file-selection", "--directory", "--title=Select HD pack folder (contains hires.txt)"},
         [](const LauncherContext& c) { return std::string(c.hd_pack_path); }},
        {"MSU-1 music", launcher_pick_msu1_folder,
         {"--file-selection", "--directory", "--title=Select MSU-1 music folder"},
         [](const LauncherContext& c) { return std::string(c.msu1_folder); }},
        {"shader preset", launcher_pick_shader_preset,
         {"--file-selection", "--title=Select GLSL shader",
          "--file-filter=GLSL shader (.glsl .glslp) | *.[gG][lL][sS][lL] *.[gG][lL][sS][lL][pP]"},
         [](const LauncherContext& c) { return std::string(c.settings.shader_preset_path); }},
    };
}

class PickerRows : public testing::Test {
protected:
    LauncherContext ctx = {};
    void SetUp() override { ctx.shader_offer = 1; }
};

TEST_F(PickerRows, EachPickerShowsItsDialogAndStoresTheChoice) {
    for (const Row& row : rows()) {
        // A new tool for each row starts with an empty log, so the count of one run belongs to
        // this row alone.
        FakeDialogTool tool;
        const std::string chosen = "/data/picked/thing.glslp";  // every row's patterns accept it
        tool.answer(chosen);
        row.open(&ctx);
        auto runs = tool.runs();
        ASSERT_EQ(runs.size(), 1u) << row.name;
        EXPECT_EQ(runs[0], row.args) << row.name;
        EXPECT_EQ(row.stored(ctx), chosen) << row.name;
    }
    EXPECT_EQ(ctx.settings.output_method, 2) << "a shader preset runs on the OpenGL output";
}

TEST_F(PickerRows, ACancelOrAnOverlongPathLeavesTheOldValue) {
    for (const Row& row : rows()) {
        FakeDialogTool tool;
        // The old value goes in through the picker itself, which spares the loop from knowing
        // which field the row writes.
        tool.answer("/old/value.glslp");
        row.open(&ctx);
        ASSERT_EQ(row.stored(ctx), "/old/value.glslp") << row.name;

        // Without the answer file the script exits with 1 and prints nothing, which is how a
        // cancelled dialog looks to the launcher.
        std::remove(tool.dir.file("answer").c_str());  // cancel
        row.open(&ctx);
        EXPECT_EQ(row.stored(ctx), "/old/value.glslp") << row.name;

        // The slash, kLauncherPathBytes letters and the six characters of ".glslp" make a path
        // seven characters longer than the constant.
        tool.answer("/" + std::string(kLauncherPathBytes, 'p') + ".glslp");
        row.open(&ctx);
        EXPECT_EQ(row.stored(ctx), "/old/value.glslp") << row.name << ": a cut path would name another file";
        auto runs = tool.runs();
        // The four runs are the first choice, the cancel, the overlong choice and the warning box
        // that follows it, so the warning is at index 3.
        ASSERT_EQ(runs.size(), 4u) << row.name;
        std::string warning;
        // Ending each argument with a newline lets the search for "--warning\n" reject an argument
        // that merely begins with that word.
        for (const std::string& a : runs[3]) warning += a + "\n";
        EXPECT_NE(warning.find("--warning\n"), std::string::npos) << warning;
        EXPECT_NE(warning.find("too long"), std::string::npos) << warning;
    }
}

}  // namespace
