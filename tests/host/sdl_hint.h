// An SDL hint set for a test and put back as it was found when the test
// ends: SDL reads some hints when a subsystem starts and others while it
// runs, and whatever a case leaves set is read by every later one.
#pragma once
#include <SDL.h>

#include <string>

class ScopedSdlHint {
public:
    ScopedSdlHint(const char* name, const char* value) : name_(name) {
        const char* before = SDL_GetHint(name);
        had_ = before != nullptr;
        if (had_) before_ = before;
        SDL_SetHint(name, value);
    }
    ~ScopedSdlHint() {
        if (had_) SDL_SetHint(name_, before_.c_str());
        else SDL_ResetHint(name_);
    }
    ScopedSdlHint(const ScopedSdlHint&) = delete;
    ScopedSdlHint& operator=(const ScopedSdlHint&) = delete;

private:
    const char* name_;
    std::string before_;
    bool had_ = false;
};
