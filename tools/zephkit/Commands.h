// Subcommands of the zephkit tool.
//
// Each subcommand lives in its own file and is listed once in the table of main.cpp. A
// subcommand gets the arguments after its own name, reads them with CommandLine
// (base/CommandLine.h), returns the exit status, and reports a failure by throwing Error (or
// UsageError for a command line it cannot make sense of); the entry point prints
// "zephkit: <message>" on standard error.
#pragma once

#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "base/Error.h"

using Args = std::vector<std::string>;

// For a command of several actions (pack, daw, ...): true when its first argument asks for the
// usage ("-h", "--help", "help") or the version ("--version") and they were printed.
bool AnswersHelp(const std::string& first, const std::string& usage);

// zephkit pack create|list|extract ...
int PackCommand(const Args& args);
// zephkit edl dump ...
int EdlCommand(const Args& args);
// zephkit generate OUTDIR ...
int GenerateCommand(const Args& args);
// zephkit render --pack PACK --time MS ...
int RenderCommand(const Args& args);
// zephkit capture --pack PACK -o OUT.mkv ...
int CaptureCommand(const Args& args);
// zephkit daw info|decode|encode ...
int DawCommand(const Args& args);
// zephkit nbody check FILE
int NbodyCommand(const Args& args);
// zephkit ase dump FILE ...
int AseCommand(const Args& args);
// zephkit ase import IN -o OUT.ase ... (ImportCommand.cpp)
int AseImportCommand(const Args& args);
// zephkit glinfo
int GlInfoCommand(const Args& args);
