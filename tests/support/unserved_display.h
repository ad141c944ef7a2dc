// A display name no X server can answer, for tests that need a display
// named but none there: 127.0.0.1 at a TCP port held (bound, never
// listened on) for the object's life, display N being port 6000 + N. No
// server can take the port meanwhile, and a client's connection to it is
// refused at once instead of reaching some other test's server.
#pragma once
#include <string>

class UnservedDisplay {
public:
    UnservedDisplay();
    ~UnservedDisplay();
    UnservedDisplay(const UnservedDisplay&) = delete;
    UnservedDisplay& operator=(const UnservedDisplay&) = delete;
    // "127.0.0.1:N"; empty (and the test failed) when no port could be held.
    const std::string& name() const { return name_; }

private:
    int socket_ = -1;
    std::string name_;
};
