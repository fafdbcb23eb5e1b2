#pragma once
#include <cstddef>

// The event log's message module: a resource-only DLL whose message table (language 1033) holds
// message 1, "%1" and a line end. The build makes the DLL and generates the source of these bytes.
extern const unsigned char kEventMessageModule[];
extern const size_t kEventMessageModuleSize;
