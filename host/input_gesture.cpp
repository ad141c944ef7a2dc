// Pad gestures: button chords such as Select+R3 that open an overlay.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/input.h"

// Reads button chords from configuration text and detects when they are pressed.
// input_parse_gesture lower-cases the text and has input_gesture_button_mask turn it into one mask
// of pad buttons and one of stick clicks, falling back to a default chord. input_gesture_fires
// then compares those masks with what is held, using a latch owned by the caller to report each
// hold once.
PadGesture g_rewind_gesture = {};
PadGesture g_launcher_gesture = {};

struct GestureToken {
    const char* name;
    uint32_t bit;
};
static const GestureToken kGestureTokens[] = {
    {"b", 0x001}, {"y", 0x002},    {"select", 0x004}, {"back", 0x004}, {"start", 0x008},
    {"up", 0x010}, {"down", 0x020}, {"left", 0x040},  {"right", 0x080}, {"a", 0x100},
    {"x", 0x200}, {"l", 0x400},    {"r", 0x800},
};

// Expects lower-case text, as names are compared exactly. "select+r3" gives pad_mask 0x004, a
// click mask of 1 << 8 and a count of 2. An unknown name makes the result -1, but parsing
// continues so that further unknown names are reported too.
int input_gesture_button_mask(const char* text, PadGesture* gesture, uint32_t* stick_click_mask, const char* tag,
                              const char* key_name) {
    gesture->pad_mask = 0;
    *stick_click_mask = 0;
    int count = 0;
    bool bad = false;
    const char* p = text;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '+') p++;
        if (!*p) break;
        char token[24];
        size_t n = 0;
        while (*p && *p != ' ' && *p != '\t' && *p != '+') {
            // Longer words are cut to 23 characters but still consumed to their end; a cut word
            // matches no button, as the names are far shorter.
            if (n < sizeof token - 1) token[n++] = *p;
            p++;
        }
        token[n] = 0;
        while (*p && *p != '+') p++;  // the rest of the piece is ignored
        if (!strcmp(token, "l3")) {
            *stick_click_mask |= 1u << 7;
        } else if (!strcmp(token, "r3")) {
            *stick_click_mask |= 1u << 8;
        } else {
            const GestureToken* found = nullptr;
            for (const GestureToken& t : kGestureTokens)
                if (!strcmp(token, t.name)) found = &t;
            if (!found) {
                printf("[%s] unknown button \"%s\" in [Controller] %s\n", tag, token, key_name);
                bad = true;
                continue;
            }
            gesture->pad_mask |= found->bit;
        }
        count++;
    }
    return bad ? -1 : count;
}

static void lower_copy(char* out, size_t capacity, const char* text) {
    size_t i = 0;
    // The cast matters because tolower is undefined for negative char values other than EOF. Text
    // that does not fit is cut, leaving room for the terminator.
    for (; text[i] && i + 1 < capacity; i++) out[i] = (char)tolower((unsigned char)text[i]);
    out[i] = 0;
}

void input_parse_gesture(PadGesture* gesture, const char* text, const char* default_text, const char* tag,
                         const char* key_name) {
    char lower[64];
    lower_copy(lower, sizeof lower, text && *text ? text : default_text);
    *gesture = PadGesture{};
    if (!strcmp(lower, "none")) {
        // The gesture stays zeroed with valid at 0, so input_gesture_fires can never report it.
        printf("[%s] pad gesture disabled ([Controller] %s = none)\n", tag, key_name);
        return;
    }
    uint32_t clicks = 0;
    int count = input_gesture_button_mask(lower, gesture, &clicks, tag, key_name);
    // Catches unknown names (-1), empty text and single buttons. The second parse starts from
    // cleared masks, and its count is not checked, so default_text must itself be a proper chord.
    if (count < 2) {
        printf("[%s] \"%s\" is not a usable gesture; using %s\n", tag, lower, default_text);
        lower_copy(lower, sizeof lower, default_text);
        input_gesture_button_mask(lower, gesture, &clicks, tag, key_name);
    }
    gesture->stick_click_mask = clicks;
    gesture->valid = 1;
}

bool input_gesture_fires(const PadGesture* gesture, bool* latch, uint32_t held_buttons, uint32_t stick_clicks) {
    // Extra buttons do not spoil the chord: with pad_mask 0x004, held buttons 0x00C still match.
    // Letting go of any member clears the latch and allows the next firing.
    bool held = gesture->valid && (held_buttons & gesture->pad_mask) == gesture->pad_mask &&
                (stick_clicks & gesture->stick_click_mask) == gesture->stick_click_mask;
    if (!held) {
        *latch = false;
        return false;
    }
    if (*latch) return false;
    *latch = true;
    return true;
}
