/* A plain-C launcher stand-in: it includes the shared headers as C (their
 * layout asserts run in this compiler too) and drives the mods runtime
 * through the provider table, one command per argument group:
 *
 *   mods_provider_driver ROOT GAME_ID TARGET_SHA256 COMMAND...
 *     install ARCHIVE | enable PACKAGE FEATURE 0|1 | option PACKAGE FEATURE
 *     OPTION VALUE | path PACKAGE FEATURE RESOURCE PATH | commit ROM|-
 *     | findings
 *
 * Each command prints one line "<command> <result>", with ": <last error>"
 * after a 0; findings print one line per current diagnostic. */
#include <stdio.h>
#include <string.h>

#include "modding/mods_entry.h"

static int table_words_in_place(const ModProvider* p) {
    const void* const* words = (const void* const*)p;
    return words[0] == NULL && words[24] == NULL && words[28] == NULL && words[29] == NULL && words[30] == NULL &&
           words[22] == (const void*)p->archive_extension && strcmp(p->archive_extension, ".snesmod") == 0 &&
           p->provider_option_get != NULL && p->provider_feature_resource_set_path != NULL;
}

static void report(const ModProvider* p, const char* command, int32_t result) {
    if (result) printf("%s %d\n", command, result);
    else printf("%s 0: %s\n", command, p->provider_error(p->context));
}

static void print_findings(const ModProvider* p) {
    int32_t features = p->provider_feature_count(p->context);
    for (int32_t i = 0; i < features; i++) {
        ModFeatureInfo feature;
        if (!p->provider_feature_get(p->context, i, &feature)) continue;
        int32_t count = p->provider_diagnostic_count(p->context, feature.package_id, feature.feature_id);
        for (int32_t k = 0; k < count; k++) {
            ModDiagnosticInfo d;
            if (p->provider_diagnostic_get(p->context, feature.package_id, feature.feature_id, k, &d))
                printf("finding %s/%s %s %s\n", feature.package_id, feature.feature_id, d.key, d.message);
        }
    }
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s ROOT GAME_ID TARGET_SHA256 COMMAND...\n", argv[0]);
        return 2;
    }
    if (!snes_mod_runtime_initialize_c(argv[1], argv[2], argv[3])) {
        printf("initialize 0: %s\n", snes_mod_runtime_last_error_c());
        return 1;
    }
    const ModProvider* p = snes_mod_runtime_launcher_provider_c();
    if (!p || !table_words_in_place(p)) {
        printf("layout 0\n");
        return 1;
    }
    printf("layout 1\n");
    void* c = p->context;
    for (int i = 4; i < argc;) {
        const char* command = argv[i];
        int left = argc - i - 1;
        if (!strcmp(command, "install") && left >= 1) {
            report(p, command, p->provider_install(c, argv[i + 1]));
            i += 2;
        } else if (!strcmp(command, "enable") && left >= 3) {
            report(p, command, p->provider_feature_enable(c, argv[i + 1], argv[i + 2], argv[i + 3][0] == '1'));
            i += 4;
        } else if (!strcmp(command, "option") && left >= 4) {
            report(p, command, p->provider_feature_set_option(c, argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]));
            i += 5;
        } else if (!strcmp(command, "path") && left >= 4) {
            report(p, command,
                   p->provider_feature_resource_set_path(c, argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]));
            i += 5;
        } else if (!strcmp(command, "remove") && left >= 2) {
            report(p, command, p->provider_remove(c, argv[i + 1], argv[i + 2]));
            i += 3;
        } else if (!strcmp(command, "commit") && left >= 1) {
            report(p, command, p->provider_commit(c, strcmp(argv[i + 1], "-") ? argv[i + 1] : NULL));
            i += 2;
        } else if (!strcmp(command, "findings")) {
            print_findings(p);
            i += 1;
        } else {
            fprintf(stderr, "unknown or incomplete command: %s\n", command);
            return 2;
        }
    }
    return 0;
}
