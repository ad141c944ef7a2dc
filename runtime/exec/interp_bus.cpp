// The bridge's bus callbacks: every interpreted access goes to the
// recompiled-code bus, is charged to the running instruction, feeds the
// counters by which a waiting program is recognised, and brings the APU up
// to date before its ports are touched.
#include <cstring>

#include "runtime/audio/apu.h"
#include "runtime/common/runtime_options.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_peek.h"
#include "runtime/exec/interp_step_path.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_io.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dram_refresh.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/recomp_bus_decode.h"
#include "runtime/machine/scheduler.h"
#include "runtime/machine/snes.h"

static constexpr double kApuCyclesPerMaster = 0.0478162566318193;  // 17,088 / 357,368

static inline bool low_banks(uint32_t address) { return bus_system_bank((uint8_t)(address >> 16)); }
static inline bool is_apu_port(uint32_t address) { return low_banks(address) && bus_apu_port((uint16_t)address); }
static inline bool is_sdd1_cart() { return g_snes && g_snes->cart && g_snes->cart->cartType == kCartSdd1; }

// Within banks $00-$3F and $80-$BF.
static inline bool polled_system_offset(uint16_t a) {
    // $4212 is in the list but RDNMI ($4210) is not, so interp_peek_read_effects can stand in for
    // an RDNMI read without touching the poll counters.
    return a < 0x2000 || (a >= 0x2134 && a <= 0x217F) || (a >= 0x3000 && a <= 0x32FF) || a == 0x4016 || a == 0x4017 ||
           a == 0x4212;
}

static inline bool polled_address(uint32_t address) {
    // Outside the system banks an address counts as polled only on an S-DD1 board, and there every
    // one does, work RAM in $7E and $7F included.
    return low_banks(address) ? polled_system_offset((uint16_t)address) : is_sdd1_cart();
}

bool interp_is_polled_address(uint32_t address) { return polled_address(address & 0xFFFFFF); }

static inline void charge(InterpBridge& bridge, uint32_t address) {
    if (!bridge.runs.bus_counting) return;
    bridge.bus.insn_accesses++;
    bridge.bus.insn_cycles += bus_access_cycles(address);
}

// Work RAM, in its own banks or mirrored below $2000, does not count. In the system banks
// $2000-$7FFF does, and $8000 up falls through to the cart lookup. An address for which the cart
// gives no ROM pointer counts, as does any that gets this far without a machine or cart.
static inline void count_nonrom(BridgeBus& bus, uint32_t address) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t offset = (uint16_t)address;
    if (bank == 0x7E || bank == 0x7F) return;
    if (low_banks(address)) {
        if (offset < 0x2000) return;
        if (offset < 0x8000) {
            bus.nonrom_read_count++;
            return;
        }
    }
    if (bank >= 0xC0 && is_sdd1_cart()) {
        bus.nonrom_read_count++;
        return;
    }
    if (!g_snes || !g_snes->cart || !cart_rom_pointer(g_snes->cart, bank, offset)) bus.nonrom_read_count++;
}

static inline void poll_cache_update(BridgeBus& bus, uint32_t address, uint8_t value) {
    // Each address has one possible slot of 64: $002140 gives $21 ^ $00 ^ $2140 = $2161, whose low
    // six bits are 33, and $002141 lands in 32. Neighbouring ports therefore do not push each
    // other out.
    PollCacheEntry& e = bus.poll_cache[((address >> 8) ^ (address >> 16) ^ address) & 63];
    // Only an exact repeat leaves changed_poll_count alone. A first read, a new value, or an
    // address that takes over another's slot ($000000 and $000101 both map to 0) counts as a
    // change.
    if (e.valid && e.address == address && e.value == value) return;
    bus.changed_poll_count++;
    e.address = address;
    e.value = value;
    e.valid = 1;
}

// Everything but plain ROM: the counters by which a waiting program is
// recognised, the APU brought up to date before its ports, the full decode.
// Kept out of line so the plain-ROM path stays small enough to inline.
uint8_t interp_bus_read8_decoded(CpuState* state, uint32_t address) {
    InterpBridge& bridge = interp_bridge();
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t offset = (uint16_t)address;
    // Decided once, because it picks the poll test, the counter and the bus function below. With
    // io true the bank is known to be a system bank, so testing the offset alone is enough.
    bool io = bus_io(bank, offset);
    bridge.bus.decoded_read_count++;
    charge(bridge, address);
    // SA-1 ROM is ROM (no non-ROM read) and never polled.
    uint8_t rom_value;
    if (!io && bus_read8_sa1_rom(state, bank, offset, &rom_value)) {
        // Both exits record the address and value of this read; the word path stores
        // kInterpNoAddress instead.
        bridge.bus.decoded_address = address;
        bridge.bus.decoded_value = rom_value;
        return rom_value;
    }
    // An I/O register ($2000-$5FFF of the system banks) is always a non-ROM read.
    if (io) bridge.bus.nonrom_read_count++;
    else count_nonrom(bridge.bus, address);
    bool polled = io ? polled_system_offset(offset) : polled_address(address);
    if (polled) {
        bridge.bus.polled_read_count++;
        bridge.bus.polled_read8_count++;
    }
    // The io test has to come first: bus_apu_port sees only the offset, and $7E2140 has a port's
    // offset but is work RAM.
    if (io && bus_apu_port(offset)) interp_apu_flush(state);
    uint8_t value = io ? bus_read8_io(state, bank, offset) : bus_read8(state, bank, offset);
    if (polled) poll_cache_update(bridge.bus, address, value);
    bridge.bus.decoded_address = address;
    bridge.bus.decoded_value = value;
    return value;
}

// What interp_bus_read8_decoded does for the two kinds, less the charge and
// the bus's open bus and last access: work RAM in its banks is no non-ROM
// read and not polled (the replay runs on no S-DD1 board); RDNMI is an I/O
// register, not polled, that the register's own rules answer and clear.
constexpr uint16_t kRdnmi = 0x4210;

// Work RAM is left out on an S-DD1 board because polled_address says yes to it there, and
// interp_peek_read_effects updates no poll counter. The low-bank mirror, such as $000010, is
// polled on any board and so gives kNone.
InterpPeek interp_peek_kind(uint32_t address) {
    const uint8_t bank = (uint8_t)(address >> 16);
    if ((bank == 0x7E || bank == 0x7F) && !is_sdd1_cart()) return InterpPeek::kWram;
    if (low_banks(address) && (uint16_t)address == kRdnmi) return InterpPeek::kRdnmi;
    return InterpPeek::kNone;
}

// Compares without any read effect. Any kind other than kWram is taken as RDNMI, so kNone must not
// be passed in.
bool interp_peek_answers(const CpuState* state, InterpPeek kind, uint32_t address, uint8_t value) {
    // Bit 16 of the address picks the 64 KB half: $7F1234 reads wram[$11234].
    if (kind == InterpPeek::kWram) return state->wram[(address >> 16 & 1) << 16 | (uint16_t)address] == value;
    // The XOR leaves the bits that differ, and the mask drops those in kRdnmiUndriven, so a
    // difference in these alone still matches.
    return ((value ^ snes_rdnmi_value(g_snes)) & (uint8_t)~kRdnmiUndriven) == 0;
}

// Must follow interp_peek_answers, not precede it: the acknowledge changes the register state
// which that comparison reads.
void interp_peek_read_effects(InterpPeek kind) {
    BridgeBus& bus = interp_bridge().bus;
    bus.decoded_read_count++;
    if (kind != InterpPeek::kRdnmi) return;
    bus.nonrom_read_count++;
    bus_count_io_touch(kRdnmi);
    snes_rdnmi_acknowledge(g_snes);
}

uint8_t interp_bus_read8(CpuState* state, uint32_t address) { return interp_bus_read8_inline(state, address); }

// The one-call word path serves the I/O range of the low banks only.
static inline bool word_path_allowed(uint32_t low, uint32_t high) {
    // The upper bound is exclusive so that the high byte stays in range: $5FFE passes and covers
    // $5FFE-$5FFF, while $5FFF is refused. Requiring high to be low + 1 also refuses a word that
    // wraps round.
    uint16_t offset = (uint16_t)low;
    return high == low + 1 && offset >= 0x2000 && offset < 0x5FFF && low_banks(low);
}

// A refusal comes before any charge or count, so the caller can still make two byte accesses
// without counting anything twice.
bool interp_bus_read16(CpuState* state, uint32_t low, uint32_t high, uint16_t* out) {
    InterpBridge& bridge = interp_bridge();
    low &= 0xFFFFFF;
    high &= 0xFFFFFF;
    if (!word_path_allowed(low, high)) return false;
    bridge.bus.decoded_read_count++;
    // One address and byte cannot describe a word, so the record of the last byte read is dropped
    // rather than left stale.
    bridge.bus.decoded_address = kInterpNoAddress;
    charge(bridge, low);
    charge(bridge, high);
    bridge.bus.nonrom_read_count++;
    bool polled_low = polled_address(low);
    bool polled_high = polled_address(high);
    if (polled_low || polled_high) bridge.bus.polled_read_count++;
    uint16_t offset = (uint16_t)low;
    if (is_apu_port(low) || is_apu_port(high)) interp_apu_flush(state);
    uint16_t value = bus_read16(state, (uint8_t)(low >> 16), offset);
    if (g_runtime_options.apu_port_diag && offset == 0x2140) {
        BridgeTallies& t = bridge.tallies;
        // Only a changed value prints, up to 256 lines. Until a line has been printed the last
        // value is taken as $FFFF, so reading $FFFF first prints nothing.
        const uint32_t last = t.apu_read_seen ? t.apu_last_read : 0xFFFF;
        if (value != last && t.apu_read_lines < 256) {
            t.apu_read_lines++;
            t.apu_read_seen = true;
            t.apu_last_read = value;
            fprintf(stderr, "[apu_port] read $2140=%04X pc-master=%llu pending=%llu\n", value,
                    (unsigned long long)state->master_clock, (unsigned long long)bridge.bus.pending_apu_cycles);
        }
    }
    *out = value;
    // The word is cached as two bytes, so byte and word reads of a register share entries: $BBAA
    // read at $2140 stores $AA for $2140 and $BB for $2141. One word can thus raise
    // changed_poll_count by two.
    if (polled_low || polled_high) {
        poll_cache_update(bridge.bus, low, (uint8_t)value);
        poll_cache_update(bridge.bus, high, (uint8_t)(value >> 8));
    }
    return true;
}

// interp_apu_flush has released the audio lock by the time the port is written, so the lock is
// taken again for this sync.
static void apu_port_sync_after_write() {
    if (!g_snes || !g_snes->apu) return;
    audio_lock();
    apu_sync();
    audio_unlock();
}

// Byte and word writes share this budget of 131072 lines. Callers test apu_port_diag first, so
// nothing is used up while the option is off.
static bool apu_port_line_allowed() {
    uint32_t& lines = interp_bridge().tallies.apu_port_lines;
    if (lines >= 131072) return false;
    lines++;
    return true;
}

void interp_bus_write8(CpuState* state, uint32_t address, uint8_t value) {
    InterpBridge& bridge = interp_bridge();
    address &= 0xFFFFFF;
    uint16_t offset = (uint16_t)address;
    bool regdiag = g_runtime_options.regwrite_diag && offset >= 0x2100 && offset <= 0x43FF;
    if (regdiag) fprintf(stderr, "[regwrite] -> $%04X = %02X\n", offset, value);
    charge(bridge, address);
    bridge.bus.write_count++;
    // The flush has to precede the write: the APU must live through the elapsed time with the old
    // port value, or it would see the new byte too early. The sync after it runs with the new
    // value in place.
    if (is_apu_port(address)) {
        if (g_runtime_options.apu_port_diag && apu_port_line_allowed())
            fprintf(stderr, "[apu_port] write $%04X=%02X master=%llu\n", offset, value,
                    (unsigned long long)state->master_clock);
        interp_apu_flush(state);
        bus_write8(state, (uint8_t)(address >> 16), offset, value);
        apu_port_sync_after_write();
    } else {
        bus_write8(state, (uint8_t)(address >> 16), offset, value);
    }
    if (regdiag) fprintf(stderr, "[regwrite]    $%04X done\n", offset);
}

bool interp_bus_write16(CpuState* state, uint32_t low, uint32_t high, uint16_t value, bool high_first) {
    InterpBridge& bridge = interp_bridge();
    low &= 0xFFFFFF;
    high &= 0xFFFFFF;
    // bus_write16 is not told a byte order, so a store that must write its high byte first is
    // refused and left to byte writes.
    if (high_first || !word_path_allowed(low, high)) return false;
    charge(bridge, low);
    charge(bridge, high);
    // A word counts as one write here although both of its bytes are charged.
    bridge.bus.write_count++;
    uint16_t offset = (uint16_t)low;
    // A word whose high byte lands on the first APU port is a port access
    // as much as one that starts on a port.
    if (is_apu_port(low) || is_apu_port(high)) {
        if (g_runtime_options.apu_port_diag && apu_port_line_allowed())
            fprintf(stderr, "[apu_port] writew $%04X=%04X master=%llu\n", offset, value,
                    (unsigned long long)state->master_clock);
        interp_apu_flush(state);
        bus_write16(state, (uint8_t)(low >> 16), offset, value);
        apu_port_sync_after_write();
    } else {
        bus_write16(state, (uint8_t)(low >> 16), offset, value);
    }
    return true;
}

static inline bool sa1_cart() { return g_snes && g_snes->cart && g_snes->cart->cartType == kCartSa1 && g_snes->cart->sa1; }

// Turns the master cycles gathered in pending_apu_cycles into APU time and leaves the count at
// zero. With nothing pending it returns before taking the lock, so repeated port accesses cost
// little and last_touch_master stays as it was.
void interp_apu_flush(CpuState* state) {
    if (g_runtime_options.interp_noapu) {
        interp_bridge().bus.pending_apu_cycles = 0;
        return;
    }
    if (interp_bridge().bus.pending_apu_cycles == 0) return;
    audio_lock();
    if (Snes* snes = g_snes) {
        bool guest_queue = snes->apu_guest_clock && snes->apu && snes->apu->mapped;
        // Once frames have started, an SA-1 cart or a mapped APU on the guest clock only gets its
        // touch time stamped; the pending cycles are then dropped without being added to
        // apu_cycles_owed.
        if (snes->apu_timing.frames_started && (sa1_cart() || guest_queue)) {
            snes->apu_timing.last_touch_master = state->master_clock;
        } else {
            // The debt is a double, so fractions carry over between flushes: 357,368 pending
            // master cycles add 17,088 APU cycles, and 100 add about 4.78.
            snes->apu_cycles_owed += (double)interp_bridge().bus.pending_apu_cycles * kApuCyclesPerMaster;
            snes->apu_timing.last_touch_master = state->master_clock;
            snes_apu_catchup(snes);
        }
    }
    apu_sync();
    audio_unlock();
    interp_bridge().bus.pending_apu_cycles = 0;
}

// Lowest byte first: $1234 with n = 2 is stored as $34, $12. Bits beyond n bytes are dropped.
static void put_le(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; i++) p[i] = (uint8_t)(v >> (8 * i));
}
static uint64_t get_le(const uint8_t* p, int n) {
    uint64_t v = 0;
    // The cast comes before the shift because shifts reach 56 bits, more than an int can hold.
    for (int i = 0; i < n; i++) v |= (uint64_t)p[i] << (8 * i);
    return v;
}

// The record is laid out byte by byte so that it is little-endian on any host.
void interp_save_state(InterpSavedState* out) {
    uint8_t* b = reinterpret_cast<uint8_t*>(out);
    // Clearing first gives the reserved word at offset 4 and the two spare bytes of each cache
    // entry a fixed value, so equal states give equal bytes.
    memset(b, 0, sizeof *out);
    memcpy(b, "XBRG", 4);
    put_le(b + 8, interp_bridge().bus.pending_apu_cycles, 8);
    put_le(b + 16, interp_bridge().bus.write_count, 8);
    put_le(b + 24, interp_bridge().bus.polled_read_count, 8);
    put_le(b + 32, interp_bridge().bus.changed_poll_count, 8);
    put_le(b + 40, interp_bridge().bus.insn_cycles, 8);
    put_le(b + 48, interp_bridge().bus.insn_accesses, 4);
    put_le(b + 52, interp_bridge().runs.bus_counting, 4);
    put_le(b + 56, interp_bridge().resume.pc, 4);
    put_le(b + 60, interp_bridge().resume.wai_seen, 4);
    put_le(b + 64, interp_bridge().runs.deadline, 8);
    for (int i = 0; i < kPollCacheSlots; i++) {
        // The fixed fields take 72 bytes and each slot 8, so slot 63 starts at 576 and ends at
        // 584, the size the header asserts. These offsets must match InterpSavedState and the
        // reads in interp_load_state.
        uint8_t* e = b + 72 + i * 8;
        put_le(e, interp_bridge().bus.poll_cache[i].address, 4);
        e[4] = interp_bridge().bus.poll_cache[i].value;
        e[5] = interp_bridge().bus.poll_cache[i].valid;
    }
}

void interp_load_state(const InterpSavedState* in) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(in);
    // Without the magic the bridge keeps its present state untouched.
    if (memcmp(b, "XBRG", 4) != 0) return;
    uint32_t resume = (uint32_t)get_le(b + 56, 4);
    // The ring row needs both the old and the new resume PC, so it is written before resume.pc is
    // replaced. The record holds no stack pointer, hence the 0.
    if (resume != interp_bridge().resume.pc)
        interp_record_resume_row(interp_bridge().resume.pc, resume, 0, kResumeRollback, kResumeKindRestore);
    interp_bridge().bus.pending_apu_cycles = get_le(b + 8, 8);
    interp_bridge().bus.write_count = get_le(b + 16, 8);
    interp_bridge().bus.polled_read_count = get_le(b + 24, 8);
    interp_bridge().bus.changed_poll_count = get_le(b + 32, 8);
    interp_bridge().bus.insn_cycles = get_le(b + 40, 8);
    interp_bridge().bus.insn_accesses = (uint32_t)get_le(b + 48, 4);
    interp_bridge().runs.bus_counting = (uint32_t)get_le(b + 52, 4);
    interp_bridge().resume.pc = resume;
    interp_bridge().resume.wai_seen = (uint32_t)get_le(b + 60, 4);
    interp_bridge().runs.deadline = get_le(b + 64, 8);
    for (int i = 0; i < kPollCacheSlots; i++) {
        const uint8_t* e = b + 72 + i * 8;
        interp_bridge().bus.poll_cache[i].address = (uint32_t)get_le(e, 4);
        interp_bridge().bus.poll_cache[i].value = e[4];
        interp_bridge().bus.poll_cache[i].valid = e[5];
        interp_bridge().bus.poll_cache[i].reserved[0] = interp_bridge().bus.poll_cache[i].reserved[1] = 0;
    }
}
