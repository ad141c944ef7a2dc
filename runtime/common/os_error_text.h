// The os layer's failure texts: "WHAT PATH: reason" from errno.
#pragma once
#include <string>

std::string os_error_text(const char* what, const char* path);
