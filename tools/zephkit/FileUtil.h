// Whole-file reading and atomic writing for the zephkit subcommands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole file; raises Error naming the file when it cannot.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so a failed
// run never leaves a partial file. "-" writes to standard output.
void WriteFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size);
