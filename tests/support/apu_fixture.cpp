/*
 * Gives tests a sound unit from a small kept set, places programs in its audio RAM and saves its
 * state to a byte vector through a StateStream transfer callback.
 */
#include "tests/support/apu_fixture.h"

#include <cstring>

Apu* apu_fixture_unit(int which) {
    // which must be 0 to 3. The same index returns the same unit, so a second call resets what an
    // earlier caller still holds.
    static Apu* units[4];
    if (!units[which]) units[which] = apu_create();
    apu_reset(units[which]);
    return units[which];
}

void apu_fixture_load(Apu* apu, uint16_t address, const std::vector<uint8_t>& program) {
    apu_reset(apu);
    apu->ipl_enabled = 0;
    // The cast wraps at 64 KiB: two bytes at 0xFFFF land at 0xFFFF and 0x0000.
    for (size_t i = 0; i < program.size(); i++) apu->aram[static_cast<uint16_t>(address + i)] = program[i];
    apu->spc->PC = address;
    apu->spc_cycles_left = 0;
}

void apu_fixture_load(Apu* apu, uint16_t address, std::initializer_list<uint8_t> program) {
    apu_fixture_load(apu, address, std::vector<uint8_t>(program));
}

uint8_t apu_fixture_step(Apu* apu) { return spc_step(apu->spc); }

static void apu_fixture_transfer(StateStream* s, void* ptr, uint64_t length) {
    // Valid only while stream stays the first member of ApuFixtureStream.
    ApuFixtureStream* f = reinterpret_cast<ApuFixtureStream*>(s);
    if (s->error) return;
    if (s->writing) {
        const uint8_t* p = static_cast<const uint8_t*>(ptr);
        f->bytes.insert(f->bytes.end(), p, p + length);
    } else if (s->pos + length > f->bytes.size()) {
        s->error = true;
    } else {
        memcpy(ptr, f->bytes.data() + s->pos, length);
    }
    s->pos += length;
}

void apu_fixture_stream_init(ApuFixtureStream* s, bool writing) {
    // bytes is left alone, so a filled stream can be set up again for reading from position 0.
    s->stream = StateStream{};
    s->stream.transfer = apu_fixture_transfer;
    s->stream.writing = writing;
}

std::vector<uint8_t> apu_fixture_save(Apu* apu) {
    ApuFixtureStream s;
    apu_fixture_stream_init(&s, true);
    apu_serialize(apu, &s.stream);
    return s.bytes;
}
