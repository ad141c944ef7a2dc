/*
 * Binds a loopback TCP socket to a port the system picks, derives the display number from it and
 * keeps the socket open until destruction.
 */
#include "tests/support/unserved_display.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

constexpr int kFirstXPort = 6000;

UnservedDisplay::UnservedDisplay() {
    // Not inherited: the programs a test starts must not keep the port.
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    // The port in the address is still 0, which lets the system choose; getsockname then tells
    // which one it took.
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        ADD_FAILURE() << "no port for a display without a server: " << strerror(errno);
        return;
    }
    int port = ntohs(at.sin_port);
    // Port 41234 becomes display 35234; a port below 6000 would give a negative number.
    if (port < kFirstXPort) {
        ADD_FAILURE() << "port " << port << " is below the X ports";
        return;
    }
    name_ = "127.0.0.1:" + std::to_string(port - kFirstXPort);
}

UnservedDisplay::~UnservedDisplay() {
    if (socket_ >= 0) close(socket_);
}
