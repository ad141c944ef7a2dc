/*
 * Checks two global registries, one of program modules and one of module variants, by their return
 * values, their contents and the text they print to stderr. The module test fills its registry and
 * then offers ids that must be refused, so its steps build on each other and have to stay in
 * order. The variant tests share a fixture that empties the variant registry before each of them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/exec/program_module.h"
#include "runtime/exec/variant_registry.h"

namespace {

// Hands back both the stderr text and, through result, the return value of a single registration.
std::string capture_register(const ProgramModule* m, int* result) {
    testing::internal::CaptureStderr();
    *result = module_register(m);
    return testing::internal::GetCapturedStderr();
}

TEST(ModuleRegistry, RefusesNamelessDuplicateAndSeventeenthModules) {
    // Static storage keeps the modules, and the text their id pointers refer to, valid after the
    // test returns, since nothing here empties the registry.
    static ProgramModule modules[kModuleRegistryCapacity + 1];
    static char ids[kModuleRegistryCapacity + 1][16];
    int result = 0;
    ProgramModule nameless{};
    EXPECT_NE(capture_register(&nameless, &result).find("refusing a module with no id"), std::string::npos);
    EXPECT_EQ(result, 0);
    EXPECT_NE(capture_register(nullptr, &result).find("no id"), std::string::npos);

    uint32_t before = g_module_registry.count;
    ProgramModule main_again{};
    main_again.id = "main";
    // From an empty registry i runs from 0 to 15 and registers main and extra1 to extra15, which
    // fills the 16 slots.
    for (uint32_t i = 0; before + i < kModuleRegistryCapacity; i++) {
        snprintf(ids[i], sizeof ids[i], i == 0 ? "main" : "extra%u", i);
        modules[i].id = ids[i];
        if (module_find(ids[i])) continue;
        EXPECT_EQ(module_register(&modules[i]), 1) << ids[i];
    }
    const ProgramModule* first_main = module_find("main");
    ASSERT_NE(first_main, nullptr);
    // The registry is meant to be full by now, so the duplicate message also shows that ids are
    // compared before the capacity is checked.
    EXPECT_NE(capture_register(&main_again, &result).find("duplicate module id 'main'"), std::string::npos);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(module_find("main"), first_main);

    ProgramModule seventeenth{};
    seventeenth.id = "seventeenth";
    EXPECT_EQ(capture_register(&seventeenth, &result), "[program-module] registry full (16); module 'seventeenth' dropped\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_module_registry.count, kModuleRegistryCapacity);
    EXPECT_EQ(module_find("seventeenth"), nullptr);
    EXPECT_EQ(module_find(nullptr), nullptr);
    EXPECT_EQ(module_current(), nullptr);
}

ModuleVariantDescription description(const char* id) {
    ModuleVariantDescription d{};
    snprintf(d.id, sizeof d.id, "%s", id);
    return d;
}

class Variants : public ::testing::Test {
protected:
    void SetUp() override { g_variant_registry = VariantRegistry{}; }
};

TEST_F(Variants, PackageVariantGetsDefaultsAndReplacesItsNamesake) {
    ModuleVariantDescription d = description("hard");
    d.boot_poke_count = 12;
    ModuleVariant* v = module_variant_add_package(&d);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->desc.display_name, "hard");
    EXPECT_STREQ(v->desc.save_namespace, "hard");
    EXPECT_STREQ(v->desc.selector_group, "default");
    EXPECT_EQ(v->desc.boot_poke_count, 8u);
    EXPECT_STREQ(v->status, "not yet checked");
    EXPECT_EQ(v->builtin, 0u);

    ModuleVariantDescription again = description("hard");
    snprintf(again.display_name, sizeof again.display_name, "Hard mode");
    // The same pointer and a count of 1 show that the namesake is overwritten in its slot.
    EXPECT_EQ(module_variant_add_package(&again), v);
    EXPECT_STREQ(v->desc.display_name, "Hard mode");
    EXPECT_EQ(g_variant_registry.count, 1u);

    ModuleVariantDescription empty{};
    EXPECT_EQ(module_variant_add_package(&empty), nullptr);
    EXPECT_EQ(module_variant_add_package(nullptr), nullptr);
}

TEST_F(Variants, BuiltinVariantIsNeverReplacedByAPackage) {
    // The test writes the id and the flag into the acquired entry itself, so that the package
    // below meets a builtin namesake.
    ModuleVariant* builtin = module_variant_acquire("classic");
    snprintf(builtin->desc.id, sizeof builtin->desc.id, "classic");
    builtin->builtin = 1;
    ModuleVariantDescription d = description("classic");
    testing::internal::CaptureStderr();
    EXPECT_EQ(module_variant_add_package(&d), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[variant] package variant 'classic' collides with the title's builtin variant; ignored\n");
    EXPECT_EQ(builtin->builtin, 1u);
}

TEST_F(Variants, ClearingPackagesKeepsBuiltinsInOrder) {
    // Packages and builtins alternate, so clearing has to move b1 from slot 1 to 0 and b2 from
    // slot 3 to 1.
    const char* ids[] = {"p1", "b1", "p2", "b2"};
    for (const char* id : ids) {
        ModuleVariantDescription d = description(id);
        ModuleVariant* v = module_variant_add_package(&d);
        v->builtin = id[0] == 'b';
    }
    g_variant_registry.current = &g_variant_registry.entries[0];  // a package variant
    module_variant_clear_packages();
    ASSERT_EQ(g_variant_registry.count, 2u);
    EXPECT_STREQ(g_variant_registry.entries[0].desc.id, "b1");
    EXPECT_STREQ(g_variant_registry.entries[1].desc.id, "b2");
    // The address equals the one set above, but the slot now holds b1 instead of p1.
    EXPECT_EQ(g_variant_registry.current, &g_variant_registry.entries[0]);
}

TEST_F(Variants, ClearingOnlyPackagesEmptiesTheRegistry) {
    ModuleVariantDescription d = description("p");
    g_variant_registry.current = module_variant_add_package(&d);
    module_variant_clear_packages();
    EXPECT_EQ(g_variant_registry.count, 0u);
    EXPECT_EQ(g_variant_registry.current, nullptr);
}

TEST_F(Variants, RegistryHoldsThirtyTwoEntries) {
    char id[16];
    for (int i = 0; i < 32; i++) {
        snprintf(id, sizeof id, "v%d", i);
        ModuleVariantDescription d = description(id);
        ASSERT_NE(module_variant_add_package(&d), nullptr);
    }
    // A known id is still found when all 32 slots are taken; only a new one is dropped.
    EXPECT_EQ(module_variant_acquire("v5"), &g_variant_registry.entries[5]);
    testing::internal::CaptureStderr();
    EXPECT_EQ(module_variant_acquire("v32"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[variant] registry full (32); 'v32' dropped\n");
}

}  // namespace
