// Whole-file reading for the zephkit subcommands; files are written through WriteFileSafely
// (platform/SafeWriter.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SafeWriter.h"

// Reads a whole file; raises Error naming the file when it cannot.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

