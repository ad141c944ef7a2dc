// The recompiled-code bus against the machine bus: the same reads and writes
// on two identical machines must agree everywhere except where the table
// below says how and why they differ.
#include <gtest/gtest.h>

#include <random>

#include "runtime/machine/bus.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/recomp_bus.h"
#include "tests/support/machine_fixture.h"

namespace {

// Sends each sampled read and write to two identically loaded machines, one through snes_read and
// snes_write, the other through bus_read8 and bus_write8, and compares the results. A Probe
// gathers both bytes with the values needed to judge them, and a mismatch passes if a row of
// kDifferences applies to the address and its values hold. Each access follows an install() of its
// own machine, because the recompiled side is reached through g_snes. After a write, work RAM and
// save RAM are made equal again, so one mismatch does not spill into the next probe.
constexpr uint8_t kOpenBus = 0x5C;
// Two 64 KB banks, small enough for the S-DD1 rows: $C1:FFFF is the last byte at 0x1FFFF, and
// $C2:0000 already lies past the end.
constexpr uint32_t kRomSize = 0x20000;

// One access as the table's predicates see it. After the write, machine and recompiled are
// refilled with save-RAM bytes while the other fields keep their values from the read, so
// sram_byte is still the byte from before.
struct Probe {
    uint8_t type;
    uint32_t sram_size;
    uint8_t bank;
    uint16_t address;
    uint8_t machine, recompiled;  // the byte read, or for a write the save-RAM byte afterwards
    uint8_t rom0;                 // the resolver's fallback
    uint8_t resolved;             // what snes_rom_pointer gives
    int32_t lorom_sram;           // index in the cartridge's LoROM save-RAM map, -1 outside
    uint8_t sram_byte;            // the save-RAM byte there before the access
};

// Bit 6 clear means banks $00-$3F and $80-$BF: $BF passes, $40 and $C0 do not.
bool system_bank(const Probe& p) { return (p.bank & 0x40) == 0; }
bool io(const Probe& p) { return system_bank(p) && p.address >= 0x2000 && p.address < 0x6000; }
bool expansion(const Probe& p) { return system_bank(p) && p.address >= 0x6000 && p.address < 0x8000; }

struct Difference {
    const char* what;
    const char* why;
    bool writes;  // also for writes (else reads only)
    // Selects by board, save-RAM size and address, while holds judges the bytes. A row that
    // applies but does not hold is a failure, not a reason to try the next row.
    bool (*applies)(const Probe&);
    bool (*holds)(const Probe&);
};

// Order matters for reads, where the first row that applies takes the mismatch. S-DD1 at $FE:0000
// with save RAM fits both the $FE-$FF row and the last one, and is counted under the former. The
// rows marked for writes do not overlap one another.
const Difference kDifferences[] = {
    {"unclaimed I/O addresses read 0 on the machine bus ($FF from an SA-1 board), open bus on the recompiled bus",
     "the machine bus keeps no open-bus value and hands what no register claims to the cartridge; generated code "
     "keeps the last byte that crossed its bus, as the hardware does",
     false, [](const Probe& p) { return io(p); },
     [](const Probe& p) {
         return p.recompiled == kOpenBus && (p.machine == 0 || (p.type == kCartSa1 && p.machine == 0xFF));
     }},
    {"LoROM $6000-$7FFF reads 0 on the machine bus, open bus on the recompiled bus",
     "nothing answers there; the recompiled bus returns open bus by design, the cartridge 0", false,
     [](const Probe& p) { return p.type == kCartLorom && expansion(p); },
     [](const Probe& p) { return p.machine == 0 && p.recompiled == kOpenBus; }},
    {"unmapped $6000-$7FFF of HiROM, DSP-1 and S-DD1 boards reads 0 on the machine bus, the first ROM byte on the "
     "recompiled bus",
     "the recompiled bus sends every address it does not map to the ROM resolver, whose miss answers the first "
     "ROM byte",
     false,
     [](const Probe& p) {
         return expansion(p) && (p.type == kCartHirom || p.type == kCartDsp1 || p.type == kCartDsp1Hirom ||
                                 p.type == kCartSdd1);
     },
     [](const Probe& p) { return p.machine == 0 && p.recompiled == p.rom0; }},
    {"LoROM, CX4 and S-DD1 save RAM in banks $FE-$FF is reached only by the machine bus",
     "the cartridge's LoROM map has save RAM in banks $F0-$FF; the recompiled bus's save-RAM map stops at $FD and "
     "reads the ROM resolver's byte there, writes are dropped",
     true,
     [](const Probe& p) {
         // Without save RAM this row must not apply, since there is then nothing for the two maps
         // to disagree about. The address limit keeps out the ROM half of the bank.
         return (p.type == kCartLorom || p.type == kCartCx4 || p.type == kCartSdd1) && p.sram_size && p.bank >= 0xFE &&
                p.address < 0x8000;
     },
     [](const Probe& p) { return p.recompiled == p.resolved || p.recompiled == p.sram_byte; }},
    {"DSP-1 LoROM save RAM in banks $70-$7D/$F0-$FF is reached only by the machine bus",
     "the cartridge's DSP-1 read falls through to the LoROM map, save RAM included; the recompiled bus maps DSP-1 "
     "save RAM only at $6000-$7FFF of banks $20-$3F/$A0-$BF",
     true, [](const Probe& p) { return p.type == kCartDsp1 && p.sram_size && p.lorom_sram >= 0; },
     [](const Probe& p) { return p.recompiled == p.resolved || p.recompiled == p.sram_byte; }},
    {"S-DD1 banks $F0-$FD below $8000 read the bank-mapped ROM on the machine bus, save RAM on the recompiled bus",
     "the S-DD1 maps banks $C0-$FF whole to ROM blocks; the recompiled bus's LoROM save-RAM map still claims "
     "$F0-$FD there",
     true,
     [](const Probe& p) {
         return p.type == kCartSdd1 && p.sram_size && p.bank >= 0xF0 && p.bank <= 0xFD && p.address < 0x8000;
     },
     [](const Probe& p) { return (p.machine == p.resolved || p.machine == 0) && p.recompiled == p.sram_byte; }},
    {"S-DD1 bank-mapped addresses beyond the ROM read 0 on the machine bus, the first ROM byte on the recompiled bus",
     "the bank mapper answers 0 past the ROM's end; the resolver misses and answers the first ROM byte", false,
     [](const Probe& p) { return p.type == kCartSdd1 && p.bank >= 0xC0; },
     [](const Probe& p) { return p.machine == 0 && p.recompiled == p.rom0; }},
};
constexpr int kDifferenceCount = sizeof kDifferences / sizeof kDifferences[0];

// Works out the save-RAM index apart from both buses, so it can serve as a reference. With 8 KB,
// $71:2345 gives (1 << 15 | 0x2345) = 0xA345, masked with 0x1FFF to 0x0345.
int32_t lorom_sram_index(uint8_t bank, uint16_t address, uint32_t size) {
    // Banks $7E-$7F are left out because they are work RAM, while their counterparts $FE-$FF do
    // count.
    bool bank_ok = (bank >= 0x70 && bank <= 0x7D) || bank >= 0xF0;
    if (!size || address >= 0x8000 || !bank_ok) return -1;
    // The mask mirrors correctly only for a power-of-two size; a new size in the suite's
    // parameters must keep to that.
    return (int32_t)((((uint32_t)(bank & 0x0F) << 15) | address) & (size - 1));
}

// Sampled addresses: in every bank the edges of each region and a few
// random offsets.
std::vector<uint16_t> sample_offsets(std::mt19937& rng) {
    std::vector<uint16_t> out = {0x0000, 0x1FFF, 0x2000, 0x2007, 0x20FF, 0x2184, 0x21FF, 0x2200, 0x2FFF, 0x3000,
                                 0x32FF, 0x3800, 0x4000, 0x4018, 0x4100, 0x4220, 0x42FF, 0x4380, 0x47FF, 0x4808,
                                 0x5FFF, 0x6000, 0x6FFF, 0x7000, 0x7FFF, 0x8000, 0xBFFF, 0xFFBF, 0xFFFF};
    // The generator is passed by reference and runs on, so each bank gets other random offsets,
    // yet the fixed seed makes a failing address come back on the next run.
    for (int i = 0; i < 12; i++) out.push_back((uint16_t)rng());
    return out;
}

class BusDifferential : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BusDifferential, BothBusesDecodeAlikeOutsideTheListedDifferences) {
    uint32_t sram_size = GetParam();
    // Counts how often each row explained a read, so that a row no longer needed is noticed at the
    // end.
    int seen[kDifferenceCount] = {};
    std::mt19937 rng(77);
    for (uint8_t type = kCartLorom; type < kCartTypeCount; type++) {
        SCOPED_TRACE(cart_type_name(type));
        TestMachine machine, recompiled;
        machine.add_apu(0);
        recompiled.add_apu(1);
        TestMachine* both[] = {&machine, &recompiled};
        for (TestMachine* m : both) {
            m->load_cart(type, kRomSize, sram_size);
            // An odd multiplier gives any 256 neighbouring addresses different bytes, so an access
            // that lands a little off shows up as a wrong value.
            for (uint32_t i = 0; i < 0x20000; i++) m->wram[i] = (uint8_t)(i * 5 + 1);
            for (uint32_t i = 0; i < sram_size; i++) m->snes.cart->sram[i] = (uint8_t)(i * 13 + 5);
        }
        cpu_state_init(&g_snes->cpu_state, recompiled.snes.wram);
        // The counter is wider than a byte because a uint8_t could never reach 256 and the loop
        // would not end.
        for (uint32_t bank = 0; bank < 256; bank++) {
            // Reads of I/O registers change both machines alike; writes
            // there are left to the I/O glue tests.
            for (uint16_t address : sample_offsets(rng)) {
                // The two sound units share one timing state, so their port
                // values are not comparable; the I/O glue tests cover them.
                if ((bank & 0x40) == 0 && address >= 0x2140 && address < 0x2180) continue;
                uint32_t full = bank << 16 | address;
                Probe p{type, sram_size, (uint8_t)bank, address, 0, 0, 0, 0, 0, 0};
                p.lorom_sram = lorom_sram_index(p.bank, address, sram_size);
                // Either machine's copy would do, as both save RAMs are equal at the start of a
                // probe.
                p.sram_byte = p.lorom_sram >= 0 ? machine.snes.cart->sram[p.lorom_sram] : 0;
                machine.install();
                p.machine = snes_read(&machine.snes, full);
                recompiled.install();
                p.rom0 = g_snes->cart->rom[0];
                p.resolved = *snes_rom_pointer(full);
                // Set again right before the read, because accesses on the recompiled bus replace
                // the open-bus value.
                g_snes->cpu_state.open_bus = kOpenBus;
                p.recompiled = bus_read8(&g_snes->cpu_state, p.bank, address);
                bool explained = p.machine == p.recompiled;
                for (int d = 0; d < kDifferenceCount && !explained; d++)
                    if (kDifferences[d].applies(p)) {
                        EXPECT_TRUE(kDifferences[d].holds(p))
                            << kDifferences[d].what << std::hex << " at " << full << ": machine " << int(p.machine)
                            << ", recompiled " << int(p.recompiled);
                        // Counted even when holds has failed, so a wrong value is reported once
                        // and not a second time as unexplained.
                        seen[d]++;
                        explained = true;
                    }
                EXPECT_TRUE(explained) << "read of " << std::hex << full << ": machine " << int(p.machine)
                                       << ", recompiled " << int(p.recompiled);

                if (io(p)) continue;
                // Varies with the address and bank: $70:2007 gets 0x07 ^ 0x70 ^ 0xA5 = 0xD2.
                uint8_t value = (uint8_t)(address ^ bank ^ 0xA5);
                machine.install();
                snes_write(&machine.snes, full, value);
                recompiled.install();
                bus_write8(&g_snes->cpu_state, p.bank, address, value);
                // Comparing the whole of work RAM also catches a write that went to the wrong
                // place.
                bool same_wram = machine.wram == recompiled.wram;
                EXPECT_TRUE(same_wram) << "write to " << std::hex << full;
                if (!same_wram) machine.wram = recompiled.wram;
                if (!sram_size) continue;
                uint8_t* ms = machine.snes.cart->sram;
                uint8_t* rs = recompiled.snes.cart->sram;
                if (memcmp(ms, rs, sram_size) == 0) continue;
                // Reuses the probe so that the same holds predicates can judge the bytes left
                // after the write.
                p.machine = p.lorom_sram >= 0 ? ms[p.lorom_sram] : 0;
                p.recompiled = p.lorom_sram >= 0 ? rs[p.lorom_sram] : 0;
                bool listed = false;
                for (const Difference& d : kDifferences)
                    if (d.writes && d.applies(p)) listed = p.machine == value && d.holds(p);
                EXPECT_TRUE(listed) << "save RAM after a write to " << std::hex << full;
                // Without this copy the differing byte would be found again after each later
                // write.
                memcpy(ms, rs, sram_size);
            }
        }
    }
    for (int d = 0; d < kDifferenceCount; d++) {
        // The rows marked for writes all require save RAM, so they cannot be met in the run
        // without it and are not demanded there.
        if (sram_size || !kDifferences[d].writes) {
            EXPECT_GT(seen[d], 0) << "never met: " << kDifferences[d].what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSaveRam, BusDifferential, ::testing::Values(0u, 0x2000u));

}  // namespace
