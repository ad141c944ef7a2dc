// The verdict on the player's mod plan and the status of one resource path.
#pragma once
#include <string>

#include "modding/mods_runtime.h"

ModDiagnostics mods_build_diagnostics(ModRuntime& runtime);
// current_diagnostics := the verdict on the present plan.
void mods_refresh_diagnostics();
// The present plan's findings for a player without the launcher: one line
// each naming the package, the feature and, for a resource, its path, then
// what to do; empty when there is none.
std::string mods_describe_findings(ModRuntime& runtime);
// The same for a ROM that is not the packages' dump: each enabled feature
// that needs it, then how to turn it off.
std::string mods_describe_wrong_rom(ModRuntime& runtime);

// Whether the path chosen for a resource is usable, with the status text
// for the player in *status and, when given, the path it leads to in
// *resolved. A ROM file is hashed once per path and file version.
bool mods_resource_status(const ModPackage& package, const ModResource& resource, const std::string& path,
                          std::string* status, std::string* resolved = nullptr);
