// Generated program trees (modules) and their AOT tables. Each title
// registers its module from a static initialiser, before main runs.
#pragma once
#include <cstdint>

struct CpuState;
typedef uint32_t (*GeneratedFn)(CpuState* state);

// Status words of generated functions.
constexpr uint32_t kGenReturn = 0;
constexpr uint32_t kGenReturnLegacy = 1;
constexpr uint32_t kGenYieldUnwind = 0x40000000u;

struct AotEntry {
    uint64_t address;          // 24-bit guest address
    GeneratedFn functions[4];  // indexed by M * 2 + X
    uint64_t inline_bytes;     // operand bytes after the call site (low byte used)
};

struct RamGuard {
    uint32_t address;  // 24-bit work-RAM address
    uint32_t length;
    uint32_t hash;     // FNV-1a 32 of the bytes when the code was generated
};

constexpr uint32_t kRamGuardNone = 0xFFFFFFFFu;

struct ProgramModule {
    const char* id;
    const char* description;
    const AotEntry* entries;
    uint32_t entry_count;
    const RamGuard* guards;
    uint32_t guard_count;
    uint32_t rom_size;
    uint8_t rom_sha256[32];
    const char* program_digest;
    const char* generation_digest;
};

constexpr uint32_t kModuleRegistryCapacity = 16;

struct ModuleRegistry {
    const ProgramModule* modules[kModuleRegistryCapacity];
    uint32_t count;
};

extern ModuleRegistry g_module_registry;

int module_register(const ProgramModule* module);
const ProgramModule* module_find(const char* id);
const ProgramModule* module_current();
