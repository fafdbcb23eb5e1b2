#pragma once
#include <string>

namespace ktest
{
// Everything this test process logged (DEBUG level, a log file of its own set up before main).
std::wstring ProcessLogText();
} // namespace ktest
