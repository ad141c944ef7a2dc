// The title's main program waits for its V-IRQ handler in a loop of
// LDA $D9 / BEQ at $C0:84B2, with the V-IRQ set for line 216: the bridge
// runs it in closed form unless TESSERA_NO_D9FF is set.
#include <cstdlib>

#include "runtime/exec/wait_loop.h"

namespace {

constexpr WaitLoop kTitleWaitLoop = {0xC084B2, 0xD9, 216};

bool closed_form_off() {
    const char* text = getenv("TESSERA_NO_D9FF");
    return text && *text && text[0] != '0';
}

void title_register_wait_loop() {
    if (!closed_form_off()) interp_set_wait_loop(&kTitleWaitLoop);
}

// Registered before main runs, beside the title's program module.
const bool s_registered = (title_register_wait_loop(), true);

}  // namespace
