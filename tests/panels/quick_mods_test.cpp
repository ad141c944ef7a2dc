// The quick mods card over a stand-in mod provider: which features it lists
// and in what order, switching them by checkbox or label, the walk over a
// switched-on feature's missing resources through the in-launcher browser
// (no desktop dialog here), the gate while a job runs, and failure texts.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_quick_mods.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "modding/mod_provider.h"
#include "runtime/common/os.h"
#include "tests/panels/draw_colours.h"
#include "tests/panels/page_driver.h"
#include "tests/panels/panels_fixture.h"
#include "tests/panels/picker_test_support.h"

namespace {

// Tests the quick mods card against a mod provider held in memory. The provider's function table
// points at the quick_fake functions, which cast the context pointer back to FakeProvider and read
// or change its feature list; what the card did is then read from that list, from the recorded
// calls, from the status text and from the drawn frame. PageDriver draws the page and moves the
// mouse, and resource questions arrive in the global browser state, where tests confirm or cancel
// them. That state outlives a test, so the fixture resets it before and after.
struct FakeFeature {
    ModFeatureInfo info;
    std::vector<ModResourceInfo> resources;
};

struct FakeProvider {
    std::vector<FakeFeature> features;
    // Handed out as the provider's error text. When it is empty the card falls back to its own
    // general message.
    std::string error;
    // Makes every enable call fail after it has been recorded, so a test can still see that the
    // call was made.
    bool refuse_enable = false;
    // Makes storing a resource path fail, which ends the walk over the missing resources.
    bool refuse_path = false;
    std::vector<std::string> enable_calls;  // "package/feature=0|1"
};

// Both ids must match, since a feature id is looked up within its package. The pointer leads into
// the features vector and is good until that vector is assigned or resized.
FakeFeature* find(FakeProvider* fake, const char* package, const char* feature) {
    for (FakeFeature& f : fake->features) {
        if (strcmp(f.info.package_id, package) == 0 && strcmp(f.info.feature_id, feature) == 0) return &f;
    }
    return nullptr;
}

int32_t quick_fake_count(void* c) { return (int32_t)((FakeProvider*)c)->features.size(); }

// The caller gets a copy, so a change in the fake shows up in the card only when it asks again.
int32_t quick_fake_get(void* c, int32_t index, ModFeatureInfo* out) {
    FakeProvider* fake = (FakeProvider*)c;
    if (index < 0 || index >= (int32_t)fake->features.size()) return 0;
    *out = fake->features[index].info;
    return 1;
}

// The call is recorded before the lookup and the refusal. An empty enable_calls therefore proves
// that the card held the request back itself, not that the provider turned it down.
int32_t quick_fake_enable(void* c, const char* package, const char* feature, int32_t enable) {
    FakeProvider* fake = (FakeProvider*)c;
    fake->enable_calls.push_back(std::string(package) + "/" + feature + "=" + (enable ? "1" : "0"));
    FakeFeature* f = find(fake, package, feature);
    if (!f || fake->refuse_enable) return 0;
    f->info.enabled = enable;
    return 1;
}

// An unknown feature counts as one without resources.
int32_t quick_fake_resource_count(void* c, const char* package, const char* feature) {
    FakeFeature* f = find((FakeProvider*)c, package, feature);
    return f ? (int32_t)f->resources.size() : 0;
}

int32_t quick_fake_resource_get(void* c, const char* package, const char* feature, int32_t index, ModResourceInfo* out) {
    FakeFeature* f = find((FakeProvider*)c, package, feature);
    if (!f || index < 0 || index >= (int32_t)f->resources.size()) return 0;
    *out = f->resources[index];
    return 1;
}

// The path is stored in the same record that quick_fake_resource_get copies out, so a resource
// filled here is no longer missing when it is next read. An unknown resource id is a failure, as
// is an unknown feature.
int32_t quick_fake_set_path(void* c, const char* package, const char* feature, const char* resource, const char* path) {
    FakeProvider* fake = (FakeProvider*)c;
    FakeFeature* f = find(fake, package, feature);
    if (!f || fake->refuse_path) return 0;
    for (ModResourceInfo& r : f->resources) {
        if (strcmp(r.id, resource) == 0) {
            snprintf(r.path, sizeof r.path, "%s", path);
            return 1;
        }
    }
    return 0;
}

const char* quick_fake_error(void* c) { return ((FakeProvider*)c)->error.c_str(); }

// Zeroing the record first leaves the feature switched off, available and in no need of attention.
// By default it has no group and is on the quick list.
FakeFeature feature(const char* package, const char* id, const char* label, const char* group = "",
                    int quick = 1) {
    FakeFeature f = {};
    snprintf(f.info.package_id, sizeof f.info.package_id, "%s", package);
    snprintf(f.info.feature_id, sizeof f.info.feature_id, "%s", id);
    snprintf(f.info.label, sizeof f.info.label, "%s", label);
    snprintf(f.info.group, sizeof f.info.group, "%s", group);
    f.info.quick_list = quick;
    return f;
}

// The path stays empty, which is what makes a required resource a missing one; a test that wants
// it already given writes the path afterwards.
ModResourceInfo resource(const char* id, const char* label, int required, const char* format = "",
                         const char* patterns = "", const char* description = "") {
    ModResourceInfo r = {};
    snprintf(r.id, sizeof r.id, "%s", id);
    snprintf(r.label, sizeof r.label, "%s", label);
    snprintf(r.format, sizeof r.format, "%s", format);
    snprintf(r.file_patterns, sizeof r.file_patterns, "%s", patterns);
    snprintf(r.file_description, sizeof r.file_description, "%s", description);
    r.required = required;
    return r;
}

// A global because the callback below ignores its context pointer. The test that uses it sets it
// back to zero first.
int g_bios_checks = 0;
int count_bios_check(void*, const char*, const char*, BiosCheckResult* out) {
    g_bios_checks++;
    out->usable = 1;
    return 1;
}

class QuickMods : public testing::Test {
protected:
    FakeProvider fake;
    ModProvider provider = {};
    std::unique_ptr<LauncherContext> ctx = make_context();
    PageDriver driver;
    TempDir dir;
    // With PATH naming a folder that does not exist, no dialog tool is found and the pickers open
    // the in-launcher browser, whose state the tests can read and fill in.
    EnvGuard no_tools{"PATH", "/nonexistent"};

    void SetUp() override {
        g_launcher_browser = LauncherBrowserState();
        provider.context = &fake;
        provider.provider_error = quick_fake_error;
        provider.provider_feature_count = quick_fake_count;
        provider.provider_feature_get = quick_fake_get;
        provider.provider_feature_enable = quick_fake_enable;
        provider.provider_feature_resource_count = quick_fake_resource_count;
        provider.provider_feature_resource_get = quick_fake_resource_get;
        provider.provider_feature_resource_set_path = quick_fake_set_path;
        ctx->mod_provider = &provider;
        // The lambda fetches the context anew on each frame, so a test may replace ctx and keep
        // using the same driver.
        driver.draw = [this](const LauncherStyle*) { launcher_page_quick_mods(ctx.get()); };
    }
    // A browser left open here would otherwise still be open for the next test in the same
    // process.
    void TearDown() override { g_launcher_browser = LauncherBrowserState(); }

    // Whether the last frame drew the section header (in the header colour).
    bool header_drawn() const { return drew_colour(driver.style.header_colour); }
    // The entries the card listed, in order, each "[x] label" or "[ ] label".
    std::vector<std::string> listed() {
        std::vector<std::string> labels;
        std::string text = driver.frame();
        size_t at = 0;
        for (std::string line; at <= text.size();) {
            size_t end = text.find('\n', at);
            // The last line has no newline, so the end of the text closes it and at then moves one
            // past the size, which stops the loop. For "a\nb" at goes 0, 2, 4, and 4 is beyond the
            // size of 3.
            if (end == std::string::npos) end = text.size();
            line = text.substr(at, end - at);
            at = end + 1;
            if (!line.empty()) labels.push_back(line);
        }
        return labels;
    }
    // The id of an entry's checkbox inside the card's list child.
    static ImGuiID checkbox_id(const char* package, const char* feature) {
        for (ImGuiWindow* window : GImGui->Windows) {
            // ImGui appends more to a child window's name, so only the 21 characters of the known
            // prefix are compared. The ids pushed below it are the package, the feature and the
            // checkbox label, in that order, and must follow the card's own nesting.
            if (strncmp(window->Name, "host/##quick_mod_list", 21) == 0)
                return PageDriver::id_under(window->ID, {package, feature, "##enabled"});
        }
        return 0;
    }
    // The middle of an entry's checkbox; its label starts a little to the right.
    ImVec2 checkbox_at(const char* package, const char* feature) {
        // A frame is drawn first so that the search works on the layout as it is after the test's
        // latest changes.
        driver.frame();
        ImVec2 at(-1.0f, -1.0f);
        EXPECT_TRUE(driver.locate(checkbox_id(package, feature), 14.0f, &at)) << package << "/" << feature;
        return ImVec2(at.x, at.y + 0.5f * ImGui::GetFrameHeight());
    }
    static ImVec2 label_of(ImVec2 checkbox) { return ImVec2(checkbox.x + 40.0f, checkbox.y); }
};

TEST_F(QuickMods, FeaturesWithoutTheQuickListWordLeaveAnEmptyList) {
    fake.features = {feature("pkg", "a", "Alpha", "", 0), feature("pkg", "b", "Beta", "", 0)};
    EXPECT_EQ(driver.frame(), "");
    EXPECT_TRUE(header_drawn());
    // The id is zero only when no window with the list's name exists, so this tells an empty list
    // from a list that was not drawn.
    EXPECT_NE(checkbox_id("pkg", "a"), 0u) << "the list child is drawn, empty";

    // A provider without the enable slot shows the header alone.
    fake.features[0].info.quick_list = 1;
    // Alpha is now on the quick list, so the empty text has to come from the missing slot and not
    // from the flag.
    provider.provider_feature_enable = nullptr;
    EXPECT_EQ(driver.frame(), "");
    EXPECT_TRUE(header_drawn());
    ctx->mod_provider = nullptr;
    EXPECT_EQ(driver.frame(), "");
    EXPECT_TRUE(header_drawn());
}

TEST_F(QuickMods, ListsByGroupThenLabel) {
    // The features are given out of order on purpose. Zebra leads because its empty group sorts
    // before "Audio", Hidden is dropped for its zero flag, and "Apple" precedes "apple" because a
    // capital A has the smaller byte value.
    fake.features = {feature("pkg", "z", "Zebra"),         feature("pkg", "g2", "Apple", "Graphics"),
                     feature("pkg", "h", "Hidden", "", 0), feature("pkg", "a2", "Mango", "Audio"),
                     feature("pkg", "a1", "Kiwi", "Audio"), feature("pkg", "lower", "apple", "Graphics")};
    const std::vector<std::string> expected = {"[ ] Zebra", "[ ] Kiwi", "[ ] Mango", "[ ] Apple",
                                               "[ ] apple"};
    EXPECT_EQ(listed(), expected);
}

TEST(QuickModOrder, TiesFallToPackageThenFeatureBytewise) {
    auto entry = [](const char* group, const char* label, const char* package, const char* id) {
        LauncherQuickModEntry e = {};
        e.feature = feature(package, id, label, group).info;
        return e;
    };
    // In the first three rows the keys after the deciding one point the other way, so a comparison
    // that looked at them too early would fail: group "a" wins although its label is "z" and the
    // other's is "a". The last row needs unsigned bytes, as 0xC3 is 195 that way but negative as a
    // signed char, which would sort it first.
    const struct {
        LauncherQuickModEntry a, b;
        bool before;
    } cases[] = {
        {entry("a", "z", "z", "z"), entry("b", "a", "a", "a"), true},     // the group decides first
        {entry("g", "a", "z", "z"), entry("g", "b", "a", "a"), true},     // then the label
        {entry("g", "l", "p1", "z"), entry("g", "l", "p2", "a"), true},   // then the package id
        {entry("g", "l", "p", "f1"), entry("g", "l", "p", "f2"), true},   // then the feature id
        {entry("g", "l", "p", "f"), entry("g", "l", "p", "f"), false},    // equal entries
        {entry("", "Z", "p", "f"), entry("", "a", "p", "f"), true},       // bytes, not letters
        {entry("", "z", "p", "f"), entry("", "\xC3\xA9", "p", "f"), true}, // bytes above 127 sort last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a.feature.label) + " / " + c.b.feature.label);
        EXPECT_EQ(launcher_quick_mod_before(c.a, c.b), c.before);
        // A sort needs the comparison to be one-sided, so swapping the entries must give false.
        // The equal pair is left out because its check above is the same in both directions.
        if (c.before) {
            EXPECT_FALSE(launcher_quick_mod_before(c.b, c.a));
        }
    }
}

TEST_F(QuickMods, AnUnavailableFeatureIsListedOnlyWhileOnAndCanBeSwitchedOff) {
    fake.features = {feature("core", "off", "Unavailable off"), feature("core", "on", "Unavailable on")};
    // The two features differ in their enabled flag alone, so that flag decides which one is
    // listed.
    fake.features[0].info.unavailable = fake.features[1].info.unavailable = 1;
    fake.features[1].info.enabled = 1;
    EXPECT_EQ(listed(), std::vector<std::string>{"[x] Unavailable on"});

    driver.click(checkbox_at("core", "on"));
    EXPECT_EQ(fake.enable_calls, std::vector<std::string>{"core/on=0"});
    EXPECT_EQ(fake.features[1].info.enabled, 0);
    EXPECT_TRUE(listed().empty()) << "once off it is no longer offered";

    // Switching on an unavailable feature is refused before the provider sees it.
    launcher_quick_mod_toggle(ctx.get(), &fake.features[0].info, true);
    // The one recorded call is the earlier switch-off, so the direct toggle added none.
    EXPECT_EQ(fake.enable_calls.size(), 1u);
    EXPECT_STREQ(ctx->mod_status_text, "The mod operation failed.");
}

TEST_F(QuickMods, EnablingAsksForEachMissingRequiredResourceInTurn) {
    write_text(dir.file("base.sfc"), "x");
    FakeFeature hd = feature("pkg", "hd", "HD graphics");
    hd.resources = {resource("notes", "Notes", 0),  // optional: never asked for
                    resource("font", "Font", 1),     // already given
                    resource("rom", "Base ROM", 1, "file", "*.sfc,,*.smc", "SNES ROM"),
                    resource("music", "Music", 1, "folder")};
    // A path is enough to count as given; no such font file is created here.
    snprintf(hd.resources[1].path, sizeof hd.resources[1].path, "/fonts/a.ttf");
    fake.features = {hd};

    driver.click(label_of(checkbox_at("pkg", "hd")));  // the label flips the checkbox too
    EXPECT_EQ(fake.enable_calls, std::vector<std::string>{"pkg/hd=1"});
    // One click has both switched the feature on and begun the walk. Notes is passed over as
    // optional and Font as already given, so the first question is for the ROM at index 2.
    ASSERT_TRUE(g_launcher_browser.open);
    EXPECT_STREQ(g_launcher_browser.title, "Base ROM");
    EXPECT_EQ(g_launcher_browser.kind, kLauncherPickOpen);
    // The pattern text is split at commas and the empty piece between the two commas is dropped.
    // Kept, it would be a third, empty pattern.
    EXPECT_EQ(g_launcher_browser.patterns, (std::vector<std::string>{"*.sfc", "*.smc"}));
    EXPECT_EQ(g_launcher_browser.filter_label, "SNES ROM");

    // Writing the selected path stands for the player's click in the browser. The file was created
    // at the start of the test, so the path names something real when it is confirmed.
    snprintf(g_launcher_browser.selected_path, sizeof g_launcher_browser.selected_path, "%s",
             dir.file("base.sfc").c_str());
    // Confirming runs the completion, which stores the path and asks for the next missing resource
    // before it returns. No frame is drawn between the two questions.
    launcher_browser_confirm();
    EXPECT_STREQ(fake.features[0].resources[2].path, dir.file("base.sfc").c_str());
    ASSERT_TRUE(g_launcher_browser.open) << "the second resource is asked for at once";
    EXPECT_STREQ(g_launcher_browser.title, "Music");
    EXPECT_EQ(g_launcher_browser.kind, kLauncherPickFolder);

    // A cancel ends the walk but does not undo the switch: the status names the resource left out
    // and the feature remains enabled.
    launcher_browser_cancel();
    EXPECT_FALSE(g_launcher_browser.open);
    EXPECT_STREQ(ctx->mod_status_text, "Music not selected. Select it under Files before PLAY.");
    EXPECT_EQ(fake.features[0].info.enabled, 1) << "the feature stays on without the resource";
    EXPECT_STREQ(fake.features[0].resources[3].path, "");
    EXPECT_STREQ(fake.features[0].resources[0].path, "");

    // Switching off asks for nothing.
    g_launcher_browser = LauncherBrowserState();
    driver.click(checkbox_at("pkg", "hd"));
    EXPECT_EQ(fake.enable_calls.back(), "pkg/hd=0");
    // Music is still missing at this point, so a walk started by the switch-off would have had
    // something to ask for.
    EXPECT_FALSE(g_launcher_browser.open);
}

TEST_F(QuickMods, WhileTheModsCannotChangeTheListIsGreyedAndInert) {
    fake.features = {feature("pkg", "hd", "HD graphics")};
    // Taken once while the list is still live and reused below, which relies on the greyed list
    // keeping the same layout.
    const ImVec2 box = checkbox_at("pkg", "hd");
    const struct {
        const char* name;
        void (*set)(LauncherContext*);
    } cases[] = {
        {"busy", [](LauncherContext* c) { c->busy = 1; }},
        {"frozen", [](LauncherContext* c) { c->mods_frozen = 1; }},
        {"disc not verified", [](LauncherContext* c) { c->descriptor = platform_descriptor_find("psx"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new context, so the gate set by the row before cannot be what blocks
        // this one. The provider has to be attached again, as it belongs to the old context.
        ctx = make_context();
        ctx->mod_provider = &provider;
        c.set(ctx.get());
        driver.frame(box);
        // ImGui sets this flag only for a disabled item under the mouse, which is why the frame
        // before it is drawn with the mouse on the box.
        EXPECT_TRUE(GImGui->HoveredIdDisabled) << "the checkbox is drawn disabled";
        driver.click(box);
        driver.click(label_of(box));
        EXPECT_TRUE(fake.enable_calls.empty());
        EXPECT_EQ(fake.features[0].info.enabled, 0);
        // The clicks are swallowed by the disabled items and do not reach the toggle, which would
        // have left a failure text.
        EXPECT_STREQ(ctx->mod_status_text, "");
    }
}

TEST_F(QuickMods, PickerKindFollowsTheFormatExactly) {
    // The format is compared as a whole word and with its case: "Folder" and "folders" both fall
    // through to the file dialog, as does an empty format.
    const struct {
        const char* format;
        int kind;
    } cases[] = {{"folder", kLauncherPickFolder}, {"directory", kLauncherPickFolder}, {"Folder", kLauncherPickOpen},
                 {"folders", kLauncherPickOpen},  {"", kLauncherPickOpen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ModResourceInfo r = resource("r", "Pack", 1, c.format, "*.pak");
        EXPECT_EQ(launcher_resource_is_folder(&r), c.kind == kLauncherPickFolder);
        g_launcher_browser = LauncherBrowserState();
        // A null completion is accepted, and what is looked at here is how the browser was opened.
        launcher_mod_pick_resource(ctx.get(), "pkg", "hd", &r, nullptr);
        ASSERT_TRUE(g_launcher_browser.open);
        EXPECT_EQ(g_launcher_browser.kind, c.kind);
        EXPECT_STREQ(g_launcher_browser.title, "Pack");
        EXPECT_TRUE(g_launcher_browser.filter_label.empty()) << "no description, no filter label";
    }

    // Without a place to store the answer no picker opens and nothing is answered.
    provider.provider_feature_resource_set_path = nullptr;
    g_launcher_browser = LauncherBrowserState();
    bool answered = false;
    ModResourceInfo r = resource("r", "Pack", 1);
    // The browser would be the visible sign of a picker and the flag the sign of an answer; both
    // are checked because either could happen without the other.
    launcher_mod_pick_resource(ctx.get(), "pkg", "hd", &r, [&](bool, const char*) { answered = true; });
    EXPECT_FALSE(g_launcher_browser.open);
    EXPECT_FALSE(answered);
}

TEST_F(QuickMods, ProviderFailuresLeaveTheirTextAsTheTooltip) {
    write_text(dir.file("base.sfc"), "x");
    // The silent rows pair a refusal with an empty error text, which brings out the general
    // message. The others expect the provider's words unchanged.
    const struct {
        const char* name;
        bool refuse_enable, refuse_path;
        const char* error;
        const char* status;
    } cases[] = {
        {"enable refused", true, false, "Package files are missing.", "Package files are missing."},
        {"enable refused silently", true, false, "", "The mod operation failed."},
        {"resource refused", false, true, "This ROM is not the one the mod needs.",
         "This ROM is not the one the mod needs."},
        {"resource refused silently", false, true, "", "The mod operation failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFeature hd = feature("pkg", "hd", "HD graphics");
        hd.resources = {resource("rom", "Base ROM", 1)};
        // Assigning the list anew in each row also undoes what the last row did to it: in the
        // resource rows the enable itself succeeds, so the feature would otherwise start out
        // switched on.
        fake.features = {hd, feature("pkg", "warn", "Widescreen")};
        fake.features[1].info.needs_attention = 1;
        snprintf(fake.features[1].info.status, sizeof fake.features[1].info.status, "Needs the base ROM.");
        fake.refuse_enable = c.refuse_enable;
        fake.refuse_path = c.refuse_path;
        fake.error = c.error;
        // Cleared so that a text left by the previous row cannot satisfy this row's check. Two
        // rows expect the same message.
        ctx->mod_status_text[0] = 0;
        g_launcher_browser = LauncherBrowserState();

        const ImVec2 box = checkbox_at("pkg", "hd");
        driver.click(box);
        // With the enable refused there is no walk to follow. In the resource rows the feature is
        // switched on first and the refusal comes later, when the confirmed path is handed to the
        // provider.
        if (c.refuse_path) {
            ASSERT_TRUE(g_launcher_browser.open);
            snprintf(g_launcher_browser.selected_path, sizeof g_launcher_browser.selected_path, "%s",
                     dir.file("base.sfc").c_str());
            launcher_browser_confirm();
            EXPECT_FALSE(g_launcher_browser.open) << "a refused path ends the walk";
        }
        EXPECT_STREQ(ctx->mod_status_text, c.status);

        // The failure is the tooltip of an entry without its own note; one
        // that needs attention shows its status instead.
        driver.frame(label_of(box));
        // The second frame at the same spot is needed because ImGui keeps a newly appearing
        // tooltip hidden for a frame while it measures its size.
        driver.frame(label_of(box));
        EXPECT_TRUE(PageDriver::tooltip_is(c.status));
        // The failure text is still in the context here, so this shows that the entry's own status
        // takes precedence over it.
        const ImVec2 warn = checkbox_at("pkg", "warn");
        driver.frame(warn);
        driver.frame(warn);
        EXPECT_TRUE(PageDriver::tooltip_is("Needs the base ROM."));
    }
}

TEST_F(QuickMods, EveryToggleRefreshesTheBiosWhenTheHostChecksItPerGame) {
    fake.features = {feature("pkg", "bios", "Bundled BIOS")};
    ctx->bios_offer = 1;
    // The check is called through this slot, and the counter shows how often. Toggling directly,
    // without the card, leaves the toggle as the one thing that can raise it.
    ctx->bios_check_ex = count_bios_check;
    g_bios_checks = 0;
    launcher_quick_mod_toggle(ctx.get(), &fake.features[0].info, true);
    EXPECT_EQ(g_bios_checks, 1);
    fake.refuse_enable = true;
    launcher_quick_mod_toggle(ctx.get(), &fake.features[0].info, false);
    EXPECT_EQ(g_bios_checks, 2) << "a refused switch refreshes too";

    ctx->bios_check_ex = nullptr;
    launcher_quick_mod_toggle(ctx.get(), &fake.features[0].info, false);
    // The enable is still refused, but the step before showed that a refused switch refreshes too,
    // so the unchanged count comes from the empty slot.
    EXPECT_EQ(g_bios_checks, 2);
}

}  // namespace
