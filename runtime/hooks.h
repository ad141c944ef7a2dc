// What the runtime needs from the layers above it (diagnostics, the mods
// runtime, the host), reached through one table. Every entry starts as a
// default that does what a build without that layer does; the host fills
// the table at start-up, tests set the entries they need.
#pragma once
#include <cstdint>

// The kinds of a control transfer that coverage capture notes: a call, and
// an indirect jump, to a target without a generated function.
enum CoverageGapKind : int { kCoverageCallGap = 3, kCoverageGotoGap = 4 };

// Coverage capture of interpreted code.
struct CoverageHooks {
    void (*set_title_flag)(int32_t flag);
    void (*set_reason_callback)(const char* (*reason)(uint32_t address, int mx));
    void (*set_disable_hook)(void (*hook)());
    void (*reset_tables)();
    void (*set_identity)(const char* rom_sha256_hex, const char* module_id, const char* program_digest,
                         const char* cart_type_name);
    void (*set_generation_digest)(const char* digest);
    void (*periodic)();
    void (*checkpoint)(const char* title_id);
    // Cycles of one interpreted instruction; mode is M << 1 | X.
    void (*record_cost)(uint32_t pc, uint8_t mode, uint8_t e, uint32_t cycles);
    // The same for one instruction of a cartridge processor (1 the SA-1).
    void (*record_cost_sa1)(uint8_t processor, uint32_t pc, uint8_t mode, uint8_t e, uint32_t cycles);
    // A control transfer to a target without a generated function (its
    // kind a CoverageGapKind); mode is E << 2 | M << 1 | X.
    void (*note_gap)(uint32_t site_pc, uint32_t target_pc, uint8_t mode, int kind);
};

// The write log and the address watch over the writes of generated code.
struct WriteLogHooks {
    bool (*active)();
    void (*begin_call)(const char* name);
    void (*end_call)();
    void (*write)(uint8_t bank, uint16_t address, uint16_t value, int width);
    // Reads the address-watch settings; true when the watch is on.
    bool (*addr_init)();
    void (*addr)(uint8_t bank, uint16_t address, uint16_t value, int width, const char* note);
    void (*addr_wram)(uint32_t offset, uint8_t value, const char* tag);
};

// The mods runtime.
struct ModsHooks {
    void (*frame_tick)();
    // Non-zero when a mod consumed the CPU-to-APU port write.
    int32_t (*filter_apu_write)(uint16_t address, uint8_t value);
    void (*vram_write)(uint32_t word_index);
    // Save-RAM size requested for a cartridge whose header declares none.
    uint32_t (*synthetic_sram_size)();
};

struct RuntimeHooks {
    CoverageHooks coverage;
    WriteLogHooks write_log;
    ModsHooks mods;
    // Non-zero while run-ahead replays look-ahead frames.
    int (*runahead_active)();
    // The one recursive lock around everything the audio callback touches
    // (the APU and S-DSP state, the output ring, the resampler, MSU-1
    // playback, the sound voices). The defaults only count the depth.
    void (*audio_lock)();
    void (*audio_unlock)();
    // Run by snes_run_idle_callback, which the host's lock calls on the
    // emulation thread's return to depth 0 of a paced frame.
    void (*idle)();
    // The cartridge's coprocessor ("SuperFX", "DSP-1", ...) cannot do its
    // part; the message is the whole text the player reads. A SuperFX that
    // cannot start makes the machine refuse the cartridge; a DSP-1 without
    // its firmware lets the game run on. The default prints it.
    void (*coprocessor_problem)(const char* chip, const char* message);
};

extern RuntimeHooks g_hooks;
// The table as the runtime starts with it.
extern const RuntimeHooks kRuntimeHookDefaults;

// Set while coverage capture runs: a plain flag, read on the per-instruction path.
extern uint32_t g_coverage_enabled;

// The write log's switches, tested on every write by generated code: set
// while a logged call runs; the address watch -1 until it is set up, then
// 1 when it is on, else 0.
extern uint8_t g_wlog_call_active;
extern int32_t g_wlog_addr_switch;

// Each thread's audio-lock depth, kept by whichever lock is installed.
extern thread_local int32_t tls_audio_lock_depth;

inline void audio_lock() { g_hooks.audio_lock(); }
inline void audio_unlock() { g_hooks.audio_unlock(); }
