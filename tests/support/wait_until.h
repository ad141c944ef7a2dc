// Waiting on a busy machine: a condition polled until it holds or a
// generous limit passes, never a pause of a fixed length.
#pragma once
#include <functional>

// Whether the condition comes to hold within the limit in seconds, polled.
bool wait_until(const std::function<bool()>& done, int limit_seconds);
