#pragma once
#include <cstdint>
#include <vector>

// A plain byte buffer (its size is 64-bit on the target).
using KBytes = std::vector<uint8_t>;
