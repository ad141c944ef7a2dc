// Stand-ins until dump identification lands; revert this commit then.
#pragma once
bool launcher_copy_file(const char* source, const char* destination);
int launcher_memcard_create(const char* path);
