// DEFLATE decoding, one bit at a time through canonical code counts.
#include "modding/mods_inflate.h"

namespace {

// Turns a raw DEFLATE stream into exactly the number of bytes the caller expects. The driver at
// the end reads a three-bit block header and hands the block to the stored, fixed or dynamic
// reader; the two compressed kinds meet in one symbol loop. They share one Inflater: the bit
// position carries over from block to block, and the output doubles as the history that
// back-references copy from. A false at any depth ends the decoding and may leave partial output.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Extra bits read after a length symbol and added to its base. Symbol 266 has index 9: base 13 and
// one extra bit, so a length of 13 or 14.
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                    33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the code-length code's lengths.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The low `count` bits of `bits` are those taken from the input but not used yet, the next one
// lowest. `pos` never passes `length`, so `length - pos` cannot wrap.
struct BitReader {
    const uint8_t* data;
    size_t length;
    size_t pos;
    uint32_t bits;
    int count;
};

// Reads n <= 16 bits, least significant first; false when the input ends.
bool read_bits(BitReader& r, int n, uint32_t* out) {
    while (r.count < n) {
        if (r.pos >= r.length) return false;
        // The new byte goes above the bits still held. At most 15 are held here, so the result
        // fits in 32 bits. With n = 0 the loop is skipped and the value is 0, even at the end of
        // the input.
        r.bits |= (uint32_t)r.data[r.pos++] << r.count;
        r.count += 8;
    }
    *out = r.bits & ((1u << n) - 1);
    r.bits >>= n;
    r.count -= n;
    return true;
}

// One symbol, walking the counts of each code length; -1 when no code of
// up to 15 bits matches or the input ends.
int decode_symbol(BitReader& r, const ModInflateTable& t) {
    int code = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= 15; ++len) {
        uint32_t bit = 0;
        if (!read_bits(r, 1, &bit)) return -1;
        code |= (int)bit;
        int count = t.count[len];
        // Codes of this length run from `first` to `first + count - 1`, and `index` counts the
        // shorter ones. With code lengths 1, 2, 2 the bits 1, 0 fail at length 1, then give code 2
        // with first 2 and index 1: the symbol at place 1.
        if (code - count < first) {
            int at = index + (code - first);
            return at < 288 ? t.symbol[at] : -1;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

struct FixedTables {
    ModInflateTable literal;
    ModInflateTable distance;
    FixedTables() {
        uint8_t lengths[288];
        for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        mods_inflate_build_table(lengths, 288, &literal);
        // All 32 five-bit codes exist; 30 and 31 are refused when decoded.
        for (int i = 0; i < 32; ++i) lengths[i] = 5;
        mods_inflate_build_table(lengths, 32, &distance);
    }
};

struct Inflater {
    BitReader in;
    size_t expected;
    std::vector<uint8_t>* out;
};

bool inflate_stored(Inflater& s) {
    BitReader& r = s.in;
    // Fewer than 8 bits are ever held: dropping them aligns to the byte.
    r.bits = 0;
    r.count = 0;
    if (r.length - r.pos < 4) return false;
    const uint8_t* p = r.data + r.pos;
    uint32_t len = p[0] | (uint32_t)p[1] << 8;
    uint32_t nlen = p[2] | (uint32_t)p[3] << 8;
    r.pos += 4;
    // The length is stored twice, the second time with its bits inverted; a mismatch means this is
    // no stored block.
    if (len != (~nlen & 0xFFFF)) return false;
    if (r.length - r.pos < len || len > s.expected - s.out->size()) return false;
    s.out->insert(s.out->end(), r.data + r.pos, r.data + r.pos + len);
    r.pos += len;
    return true;
}

// The symbols of one compressed block, up to its end-of-block code.
bool inflate_codes(Inflater& s, const ModInflateTable& literal, const ModInflateTable* distance) {
    std::vector<uint8_t>& out = *s.out;
    for (;;) {
        int symbol = decode_symbol(s.in, literal);
        if (symbol < 0) return false;
        if (symbol < 256) {
            if (out.size() == s.expected) return false;
            out.push_back((uint8_t)symbol);
            continue;
        }
        if (symbol == 256) return true;
        symbol -= 257;
        if (symbol >= 29) return false;  // 286 and 287
        uint32_t extra = 0;
        if (!read_bits(s.in, kLengthExtra[symbol], &extra)) return false;
        size_t len = kLengthBase[symbol] + extra;
        // Distance lengths that were all zero leave no distance code.
        int dsym = distance ? decode_symbol(s.in, *distance) : -1;
        if (dsym < 0 || dsym >= 30) return false;
        if (!read_bits(s.in, kDistanceExtra[dsym], &extra)) return false;
        size_t dist = kDistanceBase[dsym] + extra;
        // A distance may not reach back before the first output byte, nor a copy run past the
        // expected size. The size never exceeds `expected`, so the subtraction cannot wrap.
        if (dist > out.size() || len > s.expected - out.size()) return false;
        size_t from = out.size() - dist;
        // Copied byte by byte because source and target may overlap: distance 1 with length 5
        // repeats the last byte five times.
        for (size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
    }
}

bool inflate_fixed(Inflater& s) {
    // Built once, when the first fixed block is met, and shared by later streams.
    static const FixedTables fixed;
    return inflate_codes(s, fixed.literal, &fixed.distance);
}

bool inflate_dynamic(Inflater& s) {
    uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!read_bits(s.in, 5, &hlit) || !read_bits(s.in, 5, &hdist) || !read_bits(s.in, 4, &hclen)) {
        return false;
    }
    size_t nlen = hlit + 257;
    size_t ndist = hdist + 1;
    // Five bits plus 257 give at most 288 and five bits plus 1 at most 32, so the array holds the
    // largest header. Its first 19 places serve the code-length code first and are overwritten
    // below.
    uint8_t lengths[288 + 32] = {};
    for (uint32_t i = 0; i < hclen + 4; ++i) {
        uint32_t v = 0;
        if (!read_bits(s.in, 3, &v)) return false;
        lengths[kCodeLengthOrder[i]] = (uint8_t)v;
    }
    ModInflateTable code_lengths;
    if (!mods_inflate_build_table(lengths, 19, &code_lengths)) return false;

    // Both alphabets are read as one list, so a repeat may start in the literal lengths and end in
    // the distance lengths.
    size_t total = nlen + ndist;
    size_t index = 0;
    while (index < total) {
        int symbol = decode_symbol(s.in, code_lengths);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[index++] = (uint8_t)symbol;
            continue;
        }
        uint8_t value = 0;
        uint32_t repeat = 0;
        // 16 repeats the previous length 3 to 6 times, so it cannot come first; 17 writes 3 to 10
        // zeros and 18 writes 11 to 138.
        if (symbol == 16) {
            if (index == 0) return false;
            value = lengths[index - 1];
            if (!read_bits(s.in, 2, &repeat)) return false;
            repeat += 3;
        } else if (symbol == 17) {
            if (!read_bits(s.in, 3, &repeat)) return false;
            repeat += 3;
        } else {
            if (!read_bits(s.in, 7, &repeat)) return false;
            repeat += 11;
        }
        if (repeat > total - index) return false;
        while (repeat--) lengths[index++] = value;
    }

    ModInflateTable literal;
    if (!mods_inflate_build_table(lengths, nlen, &literal)) return false;
    bool any_distance = false;
    for (size_t i = 0; i < ndist; ++i) any_distance |= lengths[nlen + i] != 0;
    // A block of literals only may give every distance length as zero.
    ModInflateTable distance;
    if (any_distance && !mods_inflate_build_table(lengths + nlen, ndist, &distance)) return false;
    return inflate_codes(s, literal, any_distance ? &distance : nullptr);
}

}  // namespace

bool mods_inflate_build_table(const uint8_t* lengths, size_t n, ModInflateTable* table) {
    if (n > 288) return false;
    *table = ModInflateTable{};
    for (size_t i = 0; i < n; ++i) {
        if (lengths[i] > 15) return false;
        table->count[lengths[i]]++;
    }
    if (table->count[0] == n) return false;
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
        // `left` is the number of codes still free at this length. Three codes of length 1 give 2
        // - 3 = -1 and are refused; lengths 1 and 2 end with codes to spare and pass.
        left = (left << 1) - table->count[len];
        if (left < 0) return false;  // over-subscribed
    }
    uint16_t offset[16] = {};
    // Each length's symbols start where those of the shorter length end. Filling in symbol order
    // then sorts equal lengths by value.
    for (int len = 1; len < 15; ++len) offset[len + 1] = offset[len] + table->count[len];
    for (size_t i = 0; i < n; ++i) {
        if (lengths[i] != 0) table->symbol[offset[lengths[i]]++] = (uint16_t)i;
    }
    return true;
}

bool mods_inflate(const uint8_t* data, size_t length, size_t expected, std::vector<uint8_t>* out) {
    out->clear();
    out->reserve(expected);
    // A null `data` counts as empty input, so the first header read fails.
    Inflater s{BitReader{data, data ? length : 0, 0, 0, 0}, expected, out};
    uint32_t last = 0;
    do {
        uint32_t type = 0;
        if (!read_bits(s.in, 1, &last) || !read_bits(s.in, 2, &type)) return false;
        bool ok = type == 0 ? inflate_stored(s) : type == 1 ? inflate_fixed(s)
                : type == 2 ? inflate_dynamic(s) : false;
        if (!ok) return false;
    } while (!last);
    // A stream that ends early with too few bytes fails as well.
    return out->size() == expected;
}
