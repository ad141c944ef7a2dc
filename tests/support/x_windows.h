// The windows on a test's X server, for tests that drive programs through
// them.
#pragma once
#include <string>

struct _XDisplay;

// Counts the windows mapped straight on the root window (without a window
// manager, every top-level window) from its making on: a window that is
// made again counts again.
class XMapCounter {
public:
    explicit XMapCounter(const std::string& display);
    ~XMapCounter();
    XMapCounter(const XMapCounter&) = delete;
    XMapCounter& operator=(const XMapCounter&) = delete;
    // The windows mapped so far, -1 without a connection.
    int mapped();

private:
    _XDisplay* x_;
    int mapped_ = 0;
};
