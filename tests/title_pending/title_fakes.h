/*
 * Shares the recorded call log and the deadline switch with tests.
 */
#pragma once
#include <cstdio>
#include <string>
#include <vector>

extern std::vector<std::string> g_title_calls;
extern bool g_deadline_passed;
