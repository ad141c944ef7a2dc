/*
 * Turns a ROM image into a running cartridge. snes_load scores the header candidates, keeps the
 * best as a RomHeader and drops a copier header when the winner lies at a shifted place. From that
 * record it works out the board type and save-RAM size, then hands everything to cart_load_dump. A
 * refusal prints its reason and returns false before the PAL flags are set.
 */
#include "runtime/machine/rom_load.h"

#include <cstdio>
#include <cstring>

#include "runtime/hooks.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"

namespace {

// The second and fourth places are the first and third moved up by a 512-byte copier header:
// 0x7FC0 + 0x200 = 0x81C0.
const uint32_t kCandidates[4] = {0x7FC0, 0x81C0, 0xFFC0, 0x101C0};

// 1024 << (byte & 31) in unsigned 32 bits: large shifts leave 0.
uint32_t size_code_bytes(uint8_t byte) { return 1024u << (byte & 31); }

// dst needs count + 1 bytes, because the terminator goes after the last copied byte. A zero byte
// in the source becomes a dot, so it cannot cut the string short.
void copy_printable(char* dst, const uint8_t* src, int count) {
    for (int i = 0; i < count; i++) dst[i] = (src[i] >= 0x20 && src[i] <= 0x7E) ? (char)src[i] : '.';
    dst[count] = 0;
}

}  // namespace

// Plausible fields add points and implausible ones take them away, giving a total between -58 and
// 47. The fields must already be parsed, and the image must reach past the reset vector at
// position + 0x3D.
int16_t snes_score_header(const RomHeader* h, const uint8_t* image, uint32_t size, uint32_t position) {
    int score = 0;
    score += (h->speed == 2 || h->speed == 3) ? 5 : -4;
    score += (h->map <= 3 || h->map == 5) ? 5 : -2;
    score += (h->coprocessor <= 5 || h->coprocessor >= 14) ? 5 : -2;
    score += (h->chips <= 6 || h->chips == 9 || h->chips == 10) ? 5 : -2;
    score += h->region <= 0x14 ? 5 : -2;
    // The sum is made in 32 bits so it cannot wrap: 0x1234 + 0xEDCB gives exactly 0xFFFF.
    score += (uint32_t)h->checksum + h->complement == 0xFFFF ? 8 : -6;
    uint16_t reset = image[position + 0x3C] | image[position + 0x3D] << 8;
    // Bank 0 shows cartridge ROM from 0x8000 up, so a lower reset vector gets the heaviest
    // penalty.
    score += reset >= 0x8000 ? 8 : -20;
    // The reset vector's first opcode, found in the candidate's own bank.
    uint64_t opcode_offset = (uint64_t)position - 0x7FC0 + (reset & 0x7FFF);
    // Stays 0xFF when the offset is past the image, so such a candidate loses 14 points and then 6
    // more below. In range, position 0xFFC0 with reset 0x8000 reads the opcode at 0x8000.
    uint8_t opcode = 0xFF;
    if (opcode_offset >= size)
        score -= 14;
    else
        opcode = image[opcode_offset];
    // SEI and CLC are usual first instructions; JMP, JML and STZ are believable; BRK, SBC long,X
    // and STP are poor starts.
    if (opcode == 0x78 || opcode == 0x18) score += 6;
    else if (opcode == 0x4C || opcode == 0x5C || opcode == 0x9C) score += 3;
    else if (opcode == 0x00 || opcode == 0xFF || opcode == 0xDB) score -= 6;
    return (int16_t)score;
}

// Reads up to 16 bytes before position for an extended header. Fields that the header kind lacks
// stay 0 from the memset, and scoring comes last because it reads the parsed fields.
void rom_parse_header(const uint8_t* image, uint32_t size, uint32_t position, RomHeader* out) {
    const uint8_t* p = image + position;
    memset(out, 0, sizeof *out);
    // Offset 0x14 is the last of the 21 name bytes; a zero there marks a header with a sub-type
    // byte.
    out->kind = p[0x1A] == 0x33 ? 3 : (p[0x14] == 0 ? 2 : 1);
    copy_printable(out->name, p, 21);
    out->speed = p[0x15] >> 4;
    out->map = p[0x15] & 0x0F;
    out->coprocessor = p[0x16] >> 4;
    out->chips = p[0x16] & 0x0F;
    out->rom_bytes = size_code_bytes(p[0x17]);
    // Code 0 still gives 1024, not 0, which is why rom_sram_size takes only more than 1024 as a
    // request on the coprocessor boards.
    out->ram_bytes = size_code_bytes(p[0x18]);
    out->region = p[0x19];
    out->developer = p[0x1A];
    out->version = p[0x1B];
    out->complement = p[0x1C] | p[0x1D] << 8;
    out->checksum = p[0x1E] | p[0x1F] << 8;
    if (out->kind == 3) {
        copy_printable(out->maker_code, p - 0x10, 2);
        copy_printable(out->game_code, p - 0x0E, 4);
        out->flash_bytes = size_code_bytes(p[-0x04]);
        out->exram_bytes = size_code_bytes(p[-0x03]);
        out->special_version = p[-0x02];
    }
    if (out->kind >= 2) out->subtype = p[-0x01];
    out->pal = (out->region >= 2 && out->region <= 12) || out->region == 17;
    // The file position decides, not the map field: 0x7FC0 and 0x81C0 lie below 0x9000, the other
    // two above.
    out->position_type = position < 0x9000 ? kCartLorom : kCartHirom;
    out->score = snes_score_header(out, image, size, position);
}

// The first candidate is parsed without a size check, so the image must hold at least 0x8000
// bytes; snes_load refuses smaller ones.
uint32_t rom_choose_header(const uint8_t* image, uint32_t size, RomHeader* chosen) {
    RomHeader candidate;
    rom_parse_header(image, size, kCandidates[0], chosen);
    uint32_t chosen_position = kCandidates[0];
    // With the floor at 0, a later candidate needs a positive score to win. If none has one, the
    // first stays chosen even at a negative score.
    int best = chosen->score > 0 ? chosen->score : 0;
    for (int i = 1; i < 4; i++) {
        // A 32 KiB image stops here for every later place, since 0x81C0 + 0x40 is already 0x8200.
        if (size < kCandidates[i] + 0x40) continue;
        rom_parse_header(image, size, kCandidates[i], &candidate);
        // A tie keeps the earlier candidate.
        if (candidate.score > best) {
            best = candidate.score;
            *chosen = candidate;
            chosen_position = kCandidates[i];
        }
    }
    return chosen_position;
}

// Starts from the header's position and lets each later match override the earlier ones, so the
// order of the tests matters. error is written only when the result is -1.
int rom_detect_type(const RomHeader* h, char* error, int error_size) {
    int type = h->position_type;
    if (h->coprocessor == 1) type = kCartSuperfx;
    if (h->coprocessor == 3) type = kCartSa1;
    if (h->coprocessor == 15 && h->subtype == 0x10) type = kCartCx4;
    if (h->coprocessor == 0 && (h->chips == 3 || h->chips == 5)) {
        // The name comparison includes the trailing spaces, because copy_printable keeps the full
        // 21 characters.
        if (h->speed == 2 && h->map == 0 && h->chips == 3) {
            type = kCartDsp1;
        } else if (strcmp(h->name, "SUPER MARIO KART     ") == 0 && h->speed == 3 && h->map == 1 &&
                   h->chips == 5) {
            type = kCartDsp1Hirom;
        } else {
            snprintf(error, error_size,
                     "Failed to load rom: unsupported NEC DSP board (map=%x, cartridge type=%02x)\n",
                     h->speed << 4 | h->map, h->coprocessor << 4 | h->chips);
            return -1;
        }
    }
    if (h->coprocessor == 15 && h->subtype != 0x10)
        printf("Warning! Unmodelled custom coprocessor ($FFBF sub-type %02x) \u2014 its register window is "
               "unbacked; expect off-rails reads.\n",
               h->subtype);
    // A matching name is enough here, whatever the chip fields say.
    if ((h->coprocessor == 4 && (h->chips == 3 || h->chips == 5) && h->developer == 0x33) ||
        strncmp(h->name, "STAR OCEAN", 10) == 0 || strncmp(h->name, "STREET FIGHTER ALPHA2", 21) == 0 ||
        strncmp(h->name, "STREET FIGHTER ZERO2", 20) == 0)
        type = kCartSdd1;
    return type;
}

// size must not exceed 0x80000000, or the doubling would wrap to 0 and never end. snes_load passes
// a positive int32_t, which stays below that.
uint32_t rom_mirrored_size(uint32_t size) {
    uint32_t n = kRomMinimumSize;
    while (n < size) n <<= 1;
    return n;
}

void rom_mirror(const uint8_t* image, uint32_t size, uint8_t* out, uint32_t mirrored_size) {
    memcpy(out, image, size);
    // Each set bit of the filled length, lowest first, is filled again from
    // the block just before it: 1.5 MB repeats its third 0.5 MB.
    uint32_t filled = size;
    // With 1.25 MB, step 0x40000 extends 0x140000 to 0x180000; the carry sets the next bit, and
    // step 0x80000 then reaches 0x200000.
    for (uint32_t step = 1; filled != mirrored_size && step < mirrored_size; step <<= 1) {
        if (filled & step) {
            memcpy(out + filled, out + filled - step, step);
            filled += step;
        }
    }
}

uint32_t rom_sram_size(const RomHeader* h, int type, uint32_t synthetic) {
    switch (type) {
    case kCartSuperfx:
        // An extended header's expansion RAM size wins when it is in range; otherwise the ordinary
        // size is used, or 64 KiB when that is 1024 or less.
        if (h->kind >= 3 && h->exram_bytes >= 1025 && h->exram_bytes <= 262144) return h->exram_bytes;
        return h->ram_bytes > 1024 ? h->ram_bytes : 65536;
    case kCartCx4:
        return synthetic;
    case kCartDsp1:
    case kCartDsp1Hirom:
    case kCartSa1:
    case kCartSdd1:
        return h->ram_bytes > 1024 ? h->ram_bytes : synthetic;
    default:
        // ram_bytes can be 0 when a large size code shifted every bit out; the mods' size then
        // applies.
        if (h->chips != 0 && h->ram_bytes != 0) return h->ram_bytes;
        return synthetic;
    }
}

bool snes_load(Snes* snes, const uint8_t* image, int32_t size) {
    if (size < (int32_t)kRomMinimumSize) {
        printf("Failed to load rom: ROM too small (%d bytes)\n", size);
        return false;
    }
    RomHeader header;
    uint32_t position = rom_choose_header(image, (uint32_t)size, &header);
    // Taken before image moves, because position counts from the start of the file with its copier
    // header.
    uint32_t ram_byte_position = position + 0x18;
    uint8_t ram_byte = image[ram_byte_position];
    // These places are chosen only when the file holds at least 0x8200 bytes, so 32 KiB or more
    // remain after the cut.
    if (position == 0x81C0 || position == 0x101C0) {
        image += kCopierHeaderSize;
        size -= kCopierHeaderSize;
    }
    char error[160];
    int type = rom_detect_type(&header, error, sizeof error);
    if (type < 0) {
        fputs(error, stdout);
        return false;
    }
    printf("[snes_load] name=%s coproc=%d chips=%d maker=%02x -> cartType=%d\n", header.name,
           header.coprocessor, header.chips, header.developer, type);

    uint32_t mirrored_size = rom_mirrored_size((uint32_t)size);
    uint32_t sram_size = rom_sram_size(&header, type, g_hooks.mods.synthetic_sram_size());
    // A damaged header must not make a save file of gigabytes (or, past
    // 2 GiB, one that the battery code takes for none).
    if (sram_size > kSramMaximumSize) {
        // Equality with the header's own size lets the message name the header byte; expansion RAM
        // or a mod's request gets the general message.
        if (sram_size == header.ram_bytes)
            printf("[snes_load] header byte $%04X = $%02X asks for %u KiB of save RAM; using %u KiB, the most any "
                   "board carries\n",
                   ram_byte_position, ram_byte, sram_size >> 10, kSramMaximumSize >> 10);
        else
            printf("[snes_load] %u KiB of save RAM asked for; using %u KiB, the most any board carries\n",
                   sram_size >> 10, kSramMaximumSize >> 10);
        sram_size = kSramMaximumSize;
    }
    Cart* cart = snes->cart;
    bool started = cart_load_dump(cart, (uint8_t)type, image, (uint32_t)size, mirrored_size, sram_size);
    if (!started) {
        printf("Failed to load rom: the cartridge's %s chip could not be started\n", cart_type_name(type));
        return false;
    }
    cart->pal = header.pal;
    ppu_set_pal_flag(snes->ppu, header.pal);
    ppu_set_cart_pal_flag(snes->ppu, header.pal);
    return true;
}
