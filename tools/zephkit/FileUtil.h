// Whole-file reading for the zephkit subcommands; files are written through WriteFileSafely
// (platform/SafeWriter.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SafeWriter.h"

// 0 when the file opens for reading and is no folder, else the errno value of why not (a
// folder: EISDIR), for a command's own "cannot open" text.
int Unreadable(const std::string& path);

// Reads a whole file; raises Error naming the file when it cannot.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

