// The one command-line parser of every program: both option forms, "-" as a value, repeated
// options, positional arguments and "--", and the one-line usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CommandLine.h"

namespace {

// ParseSample hands the parser pointers to these fields, so a parse leaves its results here.
// haveTime separates an option given with an empty value from one not given at all, which the
// string alone cannot show.
struct Parsed {
  std::string pack, output, time;
  bool haveTime = false, json = false;
  std::vector<std::string> manifests, positionals;
  bool quiet = false;
};

// A command with the kinds of options the tools have.
bool ParseSample(const std::vector<std::string>& args, Parsed& p, std::vector<std::pair<std::string, std::string>>* order = nullptr) {
  // The program and command names come back in each usage error, as the prefix "zephkit: sample:"
  // and the pointer "(zephkit sample --help)"; the third text is what a help request prints.
  CommandLine line("zephkit", "sample", "usage: zephkit sample\n");
  line.Value("--pack", &p.pack)
      .Value("-o", &p.output)
      .Value("--time", &p.time, &p.haveTime)
      .Flag("--json", &p.json)
      .Values("--manifest", &p.manifests)
      .Positionals(&p.positionals);
  const bool go = line.Parse(args);
  // No -q is registered above, yet the parser accepts it and reports it here. A usage error leaves
  // Parse as an exception, so neither this nor the order is filled in then.
  p.quiet = line.Quiet();
  if (order) *order = line.InOrder();
  return go;
}

TEST(CommandLine, BothOptionFormsDashValuesAndPositionals) {
  // None of these rows may set json. The sixth one proves it for "--": "--pack=" stores an empty
  // value, "--" itself is dropped, and "--json" lands among the positionals instead of raising the
  // flag.
  struct Case {
    std::vector<std::string> args;
    std::string pack, output, time;
    std::vector<std::string> positionals;
  } cases[] = {
      {{"--pack", "a.zul", "-o", "out.png"}, "a.zul", "out.png", "", {}},
      {{"--pack=a.zul", "-o", "-"}, "a.zul", "-", "", {}},            // "-" is standard output, a value
      {{"-oout.png", "--time=0"}, "", "out.png", "0", {}},              // a one-letter option glued to its value
      {{"--pack", "a", "--pack", "b"}, "b", "", "", {}},                // the last one counts
      {{"x", "--time", "-5", "y"}, "", "", "-5", {"x", "y"}},           // a negative number is a value
      {{"--pack=", "--", "--json", "-"}, "", "", "", {"--json", "-"}},  // after "--" all is positional
      {{"--pack", "C:\\Trabalho\\x.txt"}, "C:\\Trabalho\\x.txt", "", "", {}},
  };
  for (const Case& c : cases) {
    // A new result for each row, so that a value left by the row before cannot satisfy this one.
    Parsed p;
    ASSERT_TRUE(ParseSample(c.args, p)) << c.args[0];
    EXPECT_EQ(p.pack, c.pack) << c.args[0];
    EXPECT_EQ(p.output, c.output) << c.args[0];
    EXPECT_EQ(p.time, c.time) << c.args[0];
    EXPECT_EQ(p.positionals, c.positionals) << c.args[0];
    EXPECT_FALSE(p.json);
  }
  Parsed given;
  ASSERT_TRUE(ParseSample({"--time", "", "--json", "-q"}, given));
  EXPECT_TRUE(given.haveTime);  // given, and empty
  EXPECT_EQ(given.time, "");
  EXPECT_TRUE(given.json);
  EXPECT_TRUE(given.quiet);
}

TEST(CommandLine, TheOrderAcrossOptionsIsKept) {
  Parsed p;
  std::vector<std::pair<std::string, std::string>> order;
  ASSERT_TRUE(ParseSample({"out.zul", "a=1", "--manifest", "m1", "b=2", "--manifest=m2", "-q"}, p, &order));
  // Positional arguments carry an empty name, both spellings of --manifest are recorded under the
  // same name, and -q leaves no entry.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"", "out.zul"}, {"", "a=1"}, {"--manifest", "m1"}, {"", "b=2"}, {"--manifest", "m2"}};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(p.manifests, (std::vector<std::string>{"m1", "m2"}));
}

TEST(CommandLine, BadLinesRaiseOneLineWithThePointerToTheHelp) {
  // An unknown option is quoted without its value: "--bogus=3" is reported as "--bogus".
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--bogus"}, "zephkit: sample: unknown option \"--bogus\" (zephkit sample --help)"},
      {{"--bogus=3"}, "zephkit: sample: unknown option \"--bogus\" (zephkit sample --help)"},
      {{"-x"}, "zephkit: sample: unknown option \"-x\" (zephkit sample --help)"},
      {{"--pack"}, "zephkit: sample: --pack needs a value (zephkit sample --help)"},
      {{"-o"}, "zephkit: sample: -o needs a value (zephkit sample --help)"},
      {{"--json", "--time"}, "zephkit: sample: --time needs a value (zephkit sample --help)"},
  };
  for (const Case& c : cases) {
    Parsed p;
    try {
      ParseSample(c.args, p);
      // Reached only when the parser accepted a bad line without throwing.
      ADD_FAILURE() << c.line;
    } catch (const UsageError& e) {
      EXPECT_EQ(UsageLine("zephkit", e), c.line);
      EXPECT_EQ(e.Command(), "sample");
    }
  }
  // Positional arguments are refused by a command that takes none.
  CommandLine none("zephview-dev", "", "usage\n");
  // With an empty command name the line loses that part in both places: "zephview-dev: ..." and
  // "(zephview-dev --help)". What() holds the bare message, without program or pointer.
  try {
    none.Parse({"x.zul"});
    ADD_FAILURE();
  } catch (const UsageError& e) {
    EXPECT_EQ(UsageLine("zephview-dev", e), "zephview-dev: unexpected argument \"x.zul\" (zephview-dev --help)");
    EXPECT_EQ(e.What(), "unexpected argument \"x.zul\"");
  }
}

TEST(CommandLine, HelpAndVersionAnswerWhateverElseIsThere) {
  // Help wins over the unknown option before it, and "--version" is answered rather than taken as
  // the value of --pack.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus", "--help"}, {"-h"}, {"--pack", "--version"}}) {
    Parsed p;
    testing::internal::CaptureStdout();
    const bool go = ParseSample(args, p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(go);
    if (args.back() == "--version") {
      EXPECT_EQ(out, VersionLine("zephkit") + "\n");
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(out.rfind(std::string("zephkit ") + ProgramVersion(), 0), 0u);
    } else {
      EXPECT_EQ(out, "usage: zephkit sample\n");
    }
  }
  // After "--" they are arguments.
  Parsed p;
  EXPECT_TRUE(ParseSample({"--", "--help"}, p));
  EXPECT_EQ(p.positionals, std::vector<std::string>{"--help"});
}

}  // namespace
