// Machine construction and the road of one guest frame: input filtering and
// pad latching, the watchdog-guarded frame entry of the title, the opt-in
// trace files, the frame counter and coverage tick, the frame-end APU sync
// and the mods tick.
#include "runtime/exec/snes_frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/audio/apu.h"
#include "runtime/audio/apu_port_events.h"
#include "runtime/audio/dsp.h"
#include "runtime/audio/msu1.h"
#include "runtime/common/hashes.h"
#include "runtime/common/runtime_options.h"
#include "runtime/exec/aot_dispatch.h"
#include "runtime/exec/callstack.h"
#include "runtime/exec/dsp_output_dump.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/program_module.h"
#include "runtime/exec/watchdog.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_regs.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/rom_load.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"
#include "runtime/ppu/ppu.h"

GameInfo* g_game_info = nullptr;
SnesFrameEndHook g_frame_end_hook = nullptr;

static constexpr int32_t kBlankSramSize = 2048;

// Null is accepted and turns the title's coverage flag off; the users of g_game_info in this file
// test it first.
void snes_set_game_info(GameInfo* info) {
    g_game_info = info;
    g_hooks.coverage.set_title_flag(info && info->coverage_default ? 1 : 0);
}

const char* snes_title_id() { return g_game_info && g_game_info->title_id ? g_game_info->title_id : "unknown"; }

void snes_coverage_flush() { g_hooks.coverage.checkpoint(snes_title_id()); }

// Needs a loaded cartridge, because the capture is identified by the SHA-256 of the ROM bytes.
static void coverage_setup(const Cart* cart) {
    // The process's, not a machine's: its exit flushes the capture once.
    static bool exit_handler = false;
    const CoverageHooks& coverage = g_hooks.coverage;
    coverage.set_reason_callback(aot_fallback_reason);
    coverage.set_disable_hook(snes_coverage_flush);
    // atexit runs a function once per registration, so a rebuilt machine must not register it
    // again.
    if (!exit_handler) {
        exit_handler = true;
        atexit(snes_coverage_flush);
    }
    coverage.reset_tables();

    uint8_t digest[32];
    sha256_digest(cart->rom, cart->file_size, digest);
    // Room for 64 hex digits and the terminator. Each snprintf writes two digits and a zero, which
    // the next one overwrites; the last zero lands at index 64.
    char hex[65];
    for (int i = 0; i < 32; i++) snprintf(hex + i * 2, 3, "%02x", digest[i]);

    // module_current returns null, so the identity comes from the module registered as "main";
    // without one, the name "main" and empty digests are used.
    const ProgramModule* module = module_current();
    if (!module) module = module_find("main");
    coverage.set_identity(hex, module ? module->id : "main", module && module->program_digest ? module->program_digest : "",
                          cart_type_name(cart->cartType));
    coverage.set_generation_digest(module && module->generation_digest ? module->generation_digest : "");
}

// Given to the bus as a callback in SnesInit; it reports the current generated function, if any is
// on the call stack, and the interpreter's address.
static void program_position(const char** function_name, uint32_t* interp_pc) {
    *function_name = g_callstack.depth > 0 ? g_callstack.current_name : "<none>";
    *interp_pc = interp_bridge().runs.interp_pc;
}

static void byte_traces_restart();

Snes* snes_create_with_bridge() {
    Snes* snes = snes_create();
    snes->bridge = interp_bridge_create();
    return snes;
}

// Returns null when the image does not load; g_snes already points at the machine by then. A size
// of 0 builds a machine without a ROM, with blank save RAM and only the PPU and DMA reset.
Snes* SnesInit(const uint8_t* image, int32_t size) {
    // The switches first: building the units consults them.
    runtime_options_read_environment(&g_runtime_options);
    // Runs after the switches are read: the traces point at the path strings in the options and
    // open their files on the next traced frame.
    byte_traces_restart();
    dsp_output_dump_restart();
    interp_load_target_file();
    // One machine per process: a second build (tests) reuses the records.
    static Snes* s_machine = nullptr;
    // A machine that is already installed is adopted rather than replaced, so pointers to it stay
    // valid across builds.
    if (!s_machine) s_machine = g_snes ? g_snes : snes_create_with_bridge();
    Snes* snes = s_machine;
    // An adopted machine may have come without a bridge record.
    if (!snes->bridge) snes->bridge = interp_bridge_create();
    g_snes = snes;
    // The build's own switches: its first frame sets the multitap up.
    snes->multitap_set_up = false;
    snes->fps = FpsCount{};
    msu1_init(&snes->msu1);
    snes_set_cycle_charge(snes, snes_charge_cycles);
    snes_set_write_hook(snes, g_hooks.write_log.addr_wram);
    bus_set_program_position(program_position);
    cpu_state_init(&snes->cpu_state, snes->wram);
    cart_set_clock(snes->cart, &snes->cpu_state.insn_clock);
    apu_events_set_annotator(snes_beam_position);
    interp_bridge_reset();

    if (size != 0) {
        if (!snes_load(snes, image, size)) return nullptr;
        // Follows the load because it hashes the cartridge's ROM.
        coverage_setup(snes->cart);
        // The title's hook runs on the loaded cartridge but before the reset, so the reset has the
        // last word on whatever both of them set.
        if (g_game_info && g_game_info->init_hook) g_game_info->init_hook();
        snes_machine_reset(snes, true);
        apu_timing_reset();
        // Levels the machine's clock with the CPU's master clock after the reset.
        snes->clock = snes->cpu_state.master_clock;
        snes_cpu_regs_boot(snes->cpu);
    } else {
        Cart* cart = snes->cart;
        // The machine is reused between builds, so the save RAM of the last one is released before
        // the blank one takes its place.
        free(cart->sram);
        cart->sram = static_cast<uint8_t*>(calloc(1, kBlankSramSize));
        cart->sram_size = kBlankSramSize;
        cart_build_rom_pages(cart);
        if (g_game_info && g_game_info->init_hook) g_game_info->init_hook();
        ppu_reset(snes->ppu);
        dma_reset(snes->dma);
    }
    return snes;
}

// ---- The frame road ----

static void multitap_setup() {
    const char* value = g_runtime_options.multitap.c_str();
    // No setting leaves both ports as they are, unlike "off", which switches both multitaps off.
    if (!*value) return;
    bool p1, p2;
    if (!strcmp(value, "off") || !strcmp(value, "none") || !strcmp(value, "0")) p1 = p2 = false;
    else if (!strcmp(value, "port1") || !strcmp(value, "1")) p1 = true, p2 = false;
    else if (!strcmp(value, "port2") || !strcmp(value, "2")) p1 = false, p2 = true;
    else if (!strcmp(value, "both") || !strcmp(value, "8")) p1 = p2 = true;
    else {
        fprintf(stderr, "SNES_MULTITAP=%s not understood (expected port1, port2, both, or off) \xE2\x80\x94 ignoring\n",
                value);
        // Leaves before either port is touched, so a misspelt value changes nothing.
        return;
    }
    joypad_set_multitap(0, p1);
    joypad_set_multitap(1, p2);
    fprintf(stderr, "tessera: multitap port1=%d port2=%d (%d seats)\n", p1 ? 1 : 0, p2 ? 1 : 0, joypad_seat_count());
}

// Players 1 and 2's pads of the input word, each with its opposite
// directions cancelled.
static uint32_t cancel_opposites(uint32_t w) {
    uint32_t p1 = joypad_cancel_opposites((uint16_t)(w & kPadButtons));
    // The shift binds tighter than the mask, so player 2's bits are moved down first and then
    // masked. Bits of the word outside the two pads are dropped from the result.
    uint32_t p2 = joypad_cancel_opposites((uint16_t)(w >> kPadPlayer2Shift & kPadButtons));
    return p1 | p2 << kPadPlayer2Shift;
}

// A byte trace of one memory: every change since the last traced frame, as
// JSON lines.
struct ByteTrace {
    // Points at the option string itself, so a later build's path is seen without setting it
    // again.
    const std::string* path;
    bool checked;
    FILE* file;
    // Counts traced frames from 1, separately from g_frame_counter.
    uint32_t frame;
    uint8_t* copy;
};

// Compares each byte with the copy from the last traced frame and writes a line where they differ.
// A byte at index 16 going from 1 to 2 in the third traced frame gives f 3, adr 0x00010, old 0x01,
// val 0x02.
static void byte_trace(ByteTrace* t, const uint8_t* bytes, uint32_t length) {
    if (!t->checked) {
        // Set before the attempt, so a file that fails to open is not tried again every frame;
        // only a restart clears it.
        t->checked = true;
        if (!t->path->empty()) {
            t->file = fopen(t->path->c_str(), "a");
            t->copy = t->file ? static_cast<uint8_t*>(calloc(1, length)) : nullptr;
            // Without the copy there is nothing to compare against. Closing the file keeps one
            // rule: an open file means the copy exists.
            if (t->file && !t->copy) {
                fclose(t->file);
                t->file = nullptr;
            }
        }
    }
    // A missing memory skips the frame without counting it, so the full first dump waits until the
    // memory is there.
    if (!t->file || !bytes) return;
    t->frame++;
    for (uint32_t i = 0; i < length; i++) {
        // The first traced frame writes every byte, with an old value of 0, so a reader can
        // rebuild the memory from the file alone.
        if (t->frame != 1 && bytes[i] == t->copy[i]) continue;
        fprintf(t->file, "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n", t->frame, i,
                t->frame == 1 ? 0 : t->copy[i], bytes[i]);
        t->copy[i] = bytes[i];
    }
    // Flushing every 30 frames bounds what a crash can lose without paying for a flush each frame.
    if (t->frame % 30 == 0) fflush(t->file);
}

static ByteTrace g_wram_trace = {&g_runtime_options.wram_trace_file, false, nullptr, 0, nullptr};
static ByteTrace g_aram_trace = {&g_runtime_options.apuram_trace_file, false, nullptr, 0, nullptr};
static ByteTrace g_dspreg_trace = {&g_runtime_options.dspreg_trace_file, false, nullptr, 0, nullptr};

// A new build takes its own switches: a trace opened by the last one ends.
static void byte_traces_restart() {
    for (ByteTrace* t : {&g_wram_trace, &g_aram_trace, &g_dspreg_trace}) {
        // The file and the copy are released before the record is overwritten, or both would leak;
        // free accepts the null of a trace that never opened.
        if (t->file) fclose(t->file);
        free(t->copy);
        *t = ByteTrace{t->path, false, nullptr, 0, nullptr};
    }
}

// Counts frames between changes of the wall-clock second. The frame that meets a new second is
// counted into the line it prints, and the count restarts at 0 after it. The first line may cover
// only part of a second.
static void fps_line(FpsCount* fps) {
    if (!g_runtime_options.fps) return;
    fps->frames++;
    const int64_t now = (int64_t)time(nullptr);
    if (fps->seen && now != fps->second) {
        fprintf(stderr, "[fps] %d fps (frame=%d)\n", fps->frames, (int)g_frame_counter);
        fps->frames = 0;
    }
    fps->second = now;
    fps->seen = true;
}

// Runs one frame in a fixed order: input, the title's code, hooks and traces, the counter, then
// sound. An input filter that returns false drops the whole call: no frame runs and the counter
// stays.
void snes_run_frame(uint32_t input) {
    if (g_game_info && g_game_info->input_filter && !g_game_info->input_filter(&input)) return;
    input = cancel_opposites(input);
    if (!g_snes->multitap_set_up) {
        // Done on the first frame that passes the filter after a build, since SnesInit clears the
        // flag.
        g_snes->multitap_set_up = true;
        multitap_setup();
    }
    Snes* snes = g_snes;
    snes->pad1 = (uint16_t)(input & kPadButtons);
    snes->pad2 = (uint16_t)(input >> kPadPlayer2Shift & kPadButtons);
    joypad_set_pad(0, snes->pad1);
    joypad_set_pad(1, snes->pad2);

    apu_timing_frame_start();
    callstack_frame_start();
    // The watchdog jumps back here; nothing with a destructor lives between
    // this point and the jump.
    if (setjmp(g_watchdog.frame_jmp) == 0) {
        if (g_game_info && g_game_info->run_frame) g_game_info->run_frame();
    } else {
        // The jump skipped the rest of the title's frame, so its frame state is dropped and the
        // NMI mark cleared; left set, the machine would still seem to be inside a handler. The
        // steps below then run as after a normal frame.
        interp_frame_abandon();
        g_snes->in_nmi = 0;
    }

    // Called before the counter moves, so the hook gets the number of the frame just run.
    if (g_frame_end_hook) g_frame_end_hook(g_frame_counter, snes->wram);
    // Only the first 8 KB of work RAM are traced; the sound RAM below is traced in full, 64 KB.
    byte_trace(&g_wram_trace, snes->wram, 0x2000);
    byte_trace(&g_aram_trace, snes->apu ? snes->apu->aram : nullptr, 0x10000);
    byte_trace(&g_dspreg_trace, snes->apu && snes->apu->dsp ? snes->apu->dsp->regs : nullptr, 128);
    g_frame_counter++;
    g_hooks.coverage.periodic();
    // Suppressed audio skips the mods' tick as well as the APU's frame end, while the frame
    // counter has already moved.
    if (!snes->audio_suppressed) {
        apu_timing_frame_end();
        g_hooks.mods.frame_tick();
    }
    // After the frame's sound is made: the file then holds all of it.
    dsp_output_dump_frame(snes->apu ? snes->apu->dsp : nullptr);
    fps_line(&snes->fps);
    if (g_game_info && g_game_info->frame_end_hook) g_game_info->frame_end_hook();
}
