// Left-stick angle to D-pad bits, in 1/256 turns from +x towards +y
// (SDL's y grows downwards), with a round deadzone.
#include <cmath>

#include "host/input.h"

uint8_t input_stick_direction(int16_t x, int16_t y, int32_t deadzone) {
    int64_t xx = (int64_t)x * x, yy = (int64_t)y * y;
    if (xx + yy < (int64_t)deadzone * deadzone) return 0;
    const float k = 0.596227f;
    float fx = x, fy = y;
    float g = std::fabs(k * fx * fy);
    float t = (fy * fy + g) / (fx * fx + fy * fy + 2 * g + 0.000001f);
    // Zero counts as positive, so a stick straight up (x = 0, y < 0) is Up.
    float signed_t = (x >= 0) == (y >= 0) ? t : -t;
    float offset = x < 0 ? 2.0f : y < 0 ? 4.0f : 0.0f;
    int a = (int)((signed_t + offset) * 64.0f + 0.5f);
    static const uint8_t kSectors[8] = {0x10, 0x90, 0x80, 0xA0, 0x20, 0x60, 0x40, 0x50};
    return kSectors[((a + 80) % 256 + 256) % 256 / 32];
}
