// The command line of every program (zephkit's commands, zephview-dev): one parser behind a
// small interface, so they all read options the same way.
//
// An option with a value is given as "--pack FILE" or "--pack=FILE" ("-o FILE", "-oFILE" for
// one-letter names); given twice, the last one counts. "-" is a value like any other ("-o -":
// standard output). Arguments that start with no "-", and every argument after "--", are
// positional. Every command also knows "-h" / "--help" (its usage text on standard output),
// "--version" and "-q" / "--quiet" (the loaders' progress lines left out).
//
// A command line that cannot be used raises UsageError: "<command>: <what>", which the edge
// of the program prints as one line with a pointer to the help:
//   zephkit: render: --time needs a value (zephkit render --help)
// and exits with status 2.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"

// A command line the program cannot make sense of.
class UsageError : public Error {
 public:
  // `command` is the command as the user types it after the program's name ("render",
  // "pack create"; "" for the program itself); the text becomes "<command>: <what>".
  UsageError(const std::string& command, const std::string& what);
  ~UsageError() override;

  const std::string& Command() const { return commandName; }
  // The text without the command ("--time needs a value").
  const std::string& What() const { return whatText; }

 private:
  std::string commandName, whatText;
};

// "<program>: <command>: <what> (<program> <command> --help)": the one line a usage error shows.
std::string UsageLine(const std::string& program, const UsageError& e);

// The version line of every program: "<program> <version>", the version from the build
// ("1.0.0", with the repository's "git describe" in brackets when built from one).
std::string VersionLine(const std::string& program);
const char* ProgramVersion();

class CommandLine {
 public:
  // `program` as in messages ("zephkit"), `command` as in UsageError, `usage` the --help text.
  CommandLine(std::string program, std::string command, std::string usage);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // An option with one value, names as "--pack" or "-o" or "-o,--output"; *given (when not
  // null) tells whether it was on the command line.
  CommandLine& Value(const std::string& names, std::string* value, bool* given = nullptr);
  // An option that may be repeated; every value in order.
  CommandLine& Values(const std::string& names, std::vector<std::string>* values);
  // An option without a value.
  CommandLine& Flag(const std::string& names, bool* value);
  // The positional arguments in order. Without this, a positional argument is refused
  // ("unexpected argument ...").
  CommandLine& Positionals(std::vector<std::string>* values);

  // Reads the arguments (those after the command's name). Returns false when the command has
  // nothing more to do: --help printed the usage, or --version the version line. Raises
  // UsageError; Error when the help or version cannot be written to standard output.
  bool Parse(const std::vector<std::string>& args);
  bool Parse(int argc, const char* const* argv);  // argv[0] is the program

  // -q / --quiet was given.
  bool Quiet() const { return quiet; }

  // Every option and positional argument in the order given: (name as declared, value), the
  // name empty for a positional one. For commands where the order across options matters.
  const std::vector<std::pair<std::string, std::string>>& InOrder() const { return inOrder; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
  bool quiet = false;
  std::vector<std::pair<std::string, std::string>> inOrder;
};

// Prints the usage text on standard output; raises Error when it cannot be written.
void PrintUsage(const std::string& usage);
