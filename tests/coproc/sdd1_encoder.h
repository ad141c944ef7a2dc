// The tests' own S-DD1 compressor, the exact inverse of the decompressor:
// it runs the same context model over the bits to be produced, writes each
// run's Golomb codeword in the order the decoder starts runs, and closes
// the runs left open at the end with the MPS codeword.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "runtime/coproc/sdd1_decoder.h"

namespace sdd1_test {

struct Encoded {
    std::vector<uint8_t> bytes;
    std::set<int> code_numbers;  // generators whose runs were written
};

class BitWriter {
public:
    void put(int bit) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= (uint8_t)(0x80 >> (count_ % 8));
        count_++;
    }
    // Room for the decoder's look-ahead of one byte.
    std::vector<uint8_t> finish() {
        std::vector<uint8_t> out = bytes_;
        out.push_back(0);
        out.push_back(0);
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t count_ = 0;
};

// Bits in the order the decoder produces them for this bit-plane type.
inline std::vector<int> decode_order_bits(const std::vector<uint8_t>& data, uint8_t type) {
    std::vector<int> bits;
    if (type == 0xC0) {
        for (uint8_t byte : data)
            for (int b = 0; b < 8; b++) bits.push_back((byte >> b) & 1);
        return bits;
    }
    for (size_t i = 0; i < data.size(); i += 2) {
        uint8_t first = data[i], second = i + 1 < data.size() ? data[i + 1] : 0;
        for (int mask = 0x80; mask; mask >>= 1) {
            bits.push_back((first & mask) != 0);
            bits.push_back((second & mask) != 0);
        }
    }
    return bits;
}

inline Encoded sdd1_encode(const std::vector<uint8_t>& data, uint8_t header) {
    const uint8_t type = header & 0xC0, context_bits = header & 0x30;
    struct Run {
        int code;
        bool lps;
        int mps_count;
    };
    std::vector<Run> runs;            // in the order the decoder starts them
    int open_run[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int zeros[8] = {};
    Sdd1Context contexts[32] = {};
    uint16_t previous[8] = {};
    static const uint8_t kFirstPlane[4] = {1, 7, 3, 0};
    int plane = kFirstPlane[type >> 6];
    uint16_t bit_number = 0;
    Encoded out;

    for (int bit : decode_order_bits(data, type)) {
        if (type == 0x00) {
            plane ^= 1;
        } else if (type == 0x40) {
            plane ^= 1;
            if ((bit_number & 0x7F) == 0) plane = (plane + 2) & 7;
        } else if (type == 0x80) {
            plane ^= 1;
            if ((bit_number & 0x7F) == 0) plane ^= 2;
        } else {
            plane = bit_number & 7;
        }
        uint16_t p = previous[plane];
        int c = (plane & 1) << 4;
        if (context_bits == 0x00) c |= (p & 1) | ((p >> 5) & 0x0E);
        else if (context_bits == 0x10) c |= (p & 1) | ((p >> 5) & 0x0C);
        else if (context_bits == 0x20) c |= (p & 1) | ((p >> 5) & 0x06);
        else c |= (p & 3) | ((p >> 5) & 0x0C);
        Sdd1Context& ctx = contexts[c];
        uint8_t s = ctx.state;
        int n = kSdd1Evolution[s].code;
        int g = bit ^ ctx.mps;
        if (open_run[n] < 0) {
            open_run[n] = (int)runs.size();
            runs.push_back({n, false, 1 << n});
            zeros[n] = 0;
        }
        bool end_of_run = false;
        if (g) {
            runs[open_run[n]] = {n, true, zeros[n]};
            end_of_run = true;
        } else if (++zeros[n] == (1 << n)) {
            end_of_run = true;
        }
        if (end_of_run) {
            open_run[n] = -1;
            if (g) {
                if (s < 2) ctx.mps ^= 1;
                ctx.state = kSdd1Evolution[s].next_lps;
            } else {
                ctx.state = kSdd1Evolution[s].next_mps;
            }
        }
        previous[plane] = (uint16_t)((p << 1) | bit);
        bit_number++;
    }

    BitWriter w;
    for (int b = 7; b >= 4; b--) w.put((header >> b) & 1);
    for (const Run& r : runs) {
        out.code_numbers.insert(r.code);
        if (!r.lps) {
            w.put(0);
            continue;
        }
        // The n code bits whose run-count entry is this MPS count.
        int index = -1;
        for (int i = 1 << r.code; i < 2 << r.code; i++)
            if (kSdd1RunCount.entry[i] == r.mps_count) index = i;
        w.put(1);
        for (int b = r.code - 1; b >= 0; b--) w.put((index >> b) & 1);
    }
    out.bytes = w.finish();
    return out;
}

}  // namespace sdd1_test
