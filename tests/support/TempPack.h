// Packs built in memory for tests and benchmarks: written to a temporary file, opened, and the
// file removed at once (the pack is held in memory after Open). Needs no test framework, so
// the benchmark programs share it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "resources/Slacker.h"

using PackEntries = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The opened pack, or null when no temporary file could be made.
std::unique_ptr<Slacker> OpenTempPack(const PackEntries& entries);
