/*
 * Registers a command's options with CLI11, parses the arguments and writes the results through
 * pointers the caller supplied. Value, Values, Flag and Positionals record those pointers in Impl,
 * so they must run before Parse and their targets must still exist then. Parse answers help and
 * version requests first, turns CLI11's errors and leftover arguments into UsageError, and only
 * after that stores the results and the order in which they were given.
 */
#include "base/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <map>

UsageError::UsageError(const std::string& command, const std::string& what)
    : Error(command.empty() ? what : command + ": " + what), commandName(command), whatText(what) {}

UsageError::~UsageError() = default;

std::string UsageLine(const std::string& program, const UsageError& e) {
  // With program "tool" and command "play" the hint reads "tool play --help"; an empty command
  // gives "tool --help".
  const std::string help = program + (e.Command().empty() ? "" : " " + e.Command()) + " --help";
  return program + ": " + e.what() + " (" + help + ")";
}

std::string VersionLine(const std::string& program) { return program + " " + ProgramVersion(); }

namespace {

void WriteStandardOutput(const std::string& text) {
  // Cleared so that a stale errno is not reported; if the failure sets none, EIO stands in. The
  // flush brings out errors that buffering would hide from fwrite.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    throw Error("cannot write to standard output", "", Error::ReasonOf(errno ? errno : EIO));
}

}  // namespace

void PrintUsage(const std::string& usage) { WriteStandardOutput(usage); }

struct CommandLine::Impl {
  std::string program, command, usage;
  // Must stay declared after the strings: its initialiser reads usage and program, which the
  // parameters were moved into.
  CLI::App app;
  // The registering method sets the targets it needs and leaves the others null; Parse skips null
  // ones.
  struct Slot {
    std::string names;
    CLI::Option* option = nullptr;
    std::string* value = nullptr;
    bool* given = nullptr;
    std::vector<std::string>* values = nullptr;
    bool* flag = nullptr;
  };
  std::vector<Slot> slots;
  CLI::Option* positional = nullptr;
  std::vector<std::string>* positionals = nullptr;
  CLI::Option* quiet = nullptr;

  Impl(std::string p, std::string c, std::string u)
      : program(std::move(p)), command(std::move(c)), usage(std::move(u)), app(usage, program) {
    // The usage texts are the commands' own; unknown arguments are reported here, in one form.
    app.set_help_flag();
    // Unknown arguments are collected instead of thrown, for Parse to report from remaining().
    app.allow_extras();
    quiet = app.add_flag("-q,--quiet");
  }

  CLI::Option* AddValue(const std::string& names) {
    CLI::Option* o = app.add_option(names);
    // One value per occurrence, so an option cannot swallow the arguments after it; TakeAll keeps
    // repeats, so "-o a -o b" yields both a and b.
    o->type_size(1)->expected(1)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return o;
  }

  // The option a CLI11 message is about: the text up to its first colon.
  std::string OptionNamed(const std::string& message) const {
    const std::string name = message.substr(0, message.find(':'));
    for (const Slot& s : slots)
      if (s.option && s.option->check_name(name)) return name;
    return "";
  }
};

CommandLine::CommandLine(std::string program, std::string command, std::string usage)
    : impl(std::make_unique<Impl>(std::move(program), std::move(command), std::move(usage))) {}

CommandLine::~CommandLine() = default;

CommandLine& CommandLine::Value(const std::string& names, std::string* value, bool* given) {
  Impl::Slot s;
  s.names = names;
  s.option = impl->AddValue(names);
  s.value = value;
  s.given = given;
  impl->slots.push_back(s);
  return *this;
}

CommandLine& CommandLine::Values(const std::string& names, std::vector<std::string>* values) {
  Impl::Slot s;
  s.names = names;
  s.option = impl->AddValue(names);
  s.values = values;
  impl->slots.push_back(s);
  return *this;
}

CommandLine& CommandLine::Flag(const std::string& names, bool* value) {
  Impl::Slot s;
  s.names = names;
  s.option = impl->app.add_flag(names);
  s.flag = value;
  impl->slots.push_back(s);
  return *this;
}

CommandLine& CommandLine::Positionals(std::vector<std::string>* values) {
  impl->positional = impl->app.add_option("arguments");
  // A minimum of zero lets the command run without arguments. If Positionals is never called, a
  // bare word is left over and Parse rejects it.
  impl->positional->expected(0, CLI::detail::expected_max_vector_size)
      ->allow_extra_args(true)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  impl->positionals = values;
  return *this;
}

bool CommandLine::Parse(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Parse(args);
}

bool CommandLine::Parse(const std::vector<std::string>& args) {
  // --help and --version answer whatever else the line holds.
  for (const std::string& a : args) {
    // Words after "--" are plain arguments, so "-- --help" prints no usage.
    if (a == "--") break;
    if (a == "-h" || a == "--help") {
      PrintUsage(impl->usage);
      return false;
    }
    if (a == "--version") {
      WriteStandardOutput(VersionLine(impl->program) + "\n");
      return false;
    }
  }
  // CLI11 takes the arguments last first. "--opt=" is an empty value, which it would take
  // as no value at all (and use the next argument): it gets the empty one as a separate argument.
  bool optionsDone = false;
  std::vector<std::string> split;
  for (const std::string& a : args) {
    if (a == "--") optionsDone = true;
    // "--out=" becomes "--out" and "". The first "=" must also be the last character, so
    // "--out=a=" stays whole.
    if (!optionsDone && a.size() > 3 && a.compare(0, 2, "--") == 0 && a.back() == '=' &&
        a.find('=') == a.size() - 1) {
      split.push_back(a.substr(0, a.size() - 1));
      split.emplace_back();
    } else {
      split.push_back(a);
    }
  }
  std::vector<std::string> reversed(split.rbegin(), split.rend());
  try {
    impl->app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    const std::string name = impl->OptionNamed(e.what());
    throw UsageError(impl->command, name.empty() ? std::string(e.what()) : name + " needs a value");
  } catch (const CLI::ParseError& e) {
    throw UsageError(impl->command, e.what());
  }
  for (const std::string& extra : impl->app.remaining()) {
    if (extra == "--") continue;  // the parser keeps the mark among what it did not use
    // "--foo=3" is reported as "--foo"; a lone "-" counts as an unexpected argument.
    if (extra.size() > 1 && extra[0] == '-')
      throw UsageError(impl->command, "unknown option \"" + extra.substr(0, extra.find('=')) + "\"");
    throw UsageError(impl->command, "unexpected argument \"" + extra + "\"");
  }

  // Results are stored only from here on, so a UsageError leaves the caller's variables untouched.
  quiet = impl->quiet->count() > 0;
  for (const Impl::Slot& s : impl->slots) {
    const std::vector<std::string>& results = s.option->results();
    if (s.flag) *s.flag = s.option->count() > 0;
    // The last repeat wins, and an absent option keeps the caller's default; flags and lists are
    // overwritten either way.
    if (s.value && !results.empty()) *s.value = results.back();
    if (s.given) *s.given = !results.empty();
    if (s.values) *s.values = results;
  }
  if (impl->positionals) *impl->positionals = impl->positional->results();

  // The order given, from the parser's record of which option took each argument.
  inOrder.clear();
  // Counts the occurrences already seen of each option, to pair the k-th with its k-th result: "-o
  // a x -o b" gives a, x, b, with x under an empty name.
  std::map<const CLI::Option*, std::size_t> taken;
  for (const CLI::Option* o : impl->app.parse_order()) {
    std::string name;
    if (o == impl->positional) {
      name = "";
    } else if (o == impl->quiet) {
      continue;
    } else {
      for (const Impl::Slot& s : impl->slots)
        if (s.option == o) name = s.names;
    }
    const std::size_t k = taken[o]++;
    const std::vector<std::string>& results = o->results();
    inOrder.emplace_back(name, k < results.size() ? results[k] : std::string());
  }
  return true;
}
