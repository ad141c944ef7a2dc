// The display the dialog tests name with no server behind it: a client is
// refused at once rather than reaching another test's server (where a
// message box would wait for a click nobody gives), no server can take its
// port meanwhile, and the dialogs still see a display named.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/dialog.h"
#include "runtime/common/os.h"
#include "tests/host/rom_test_support.h"
#include "tests/support/unserved_display.h"

// Last: Xlib's macros.
#include <X11/Xlib.h>

namespace {

int port_of(const std::string& display) { return 6000 + atoi(display.c_str() + display.find(':') + 1); }

TEST(UnservedDisplay, ClientsAreRefusedAtOnceAndNoServerCanTakeItsPort) {
    UnservedDisplay unserved;
    ASSERT_EQ(unserved.name().rfind("127.0.0.1:", 0), 0u) << unserved.name();
    const uint64_t start = os_monotonic_ms();
    Display* x = XOpenDisplay(unserved.name().c_str());
    EXPECT_EQ(x, nullptr) << "a server answered " << unserved.name();
    if (x) XCloseDisplay(x);
    EXPECT_LT(os_monotonic_ms() - start, 5000u);

    // Even a server that asks to share addresses cannot listen there.
    int other = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(other, 0);
    int yes = 1;
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons((uint16_t)port_of(unserved.name()));
    EXPECT_NE(bind(other, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    EXPECT_EQ(errno, EADDRINUSE);
    close(other);
}

// The dialogs take it for a display; without a dialog tool the warning
// falls back on SDL's message box, which must give up on it at once. The
// box runs in a fresh copy of this program: a forked one would share any
// X connection an earlier case left open, and SDL's box talks on it.
TEST(UnservedDisplay, TheDialogsSeeADisplayAndTheMessageBoxGivesUpAtOnce) {
    FakeDialog dialog;
    EXPECT_TRUE(dialog_available()) << "no display named for the stand-in";
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30);  // a box that waits ends the copy by SIGALRM
            setenv("PATH", "/nonexistent", 1);
            dialog_show_warning("Warning", "text");
            _exit(0);
        },
        testing::ExitedWithCode(0), "")
        << "the warning did not return";
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
