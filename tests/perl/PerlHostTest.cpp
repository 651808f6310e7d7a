// The embedded interpreter: arguments, results, conversions, failures inside scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "perl/PerlHost.h"
#include "support/ScratchFiles.h"

namespace {

TEST(PerlHost, ScriptSeesItsTwoArgumentsAndLeavesReadableResults) {
  PerlHost host;
  ASSERT_TRUE(host.RunScript(R"(
      our @args = @ARGV;
      our @values = (42, 2.5, "12.75", "text", "1e3", "abc", [7, 8]);
      our %table = (key => "value", n => 3);
    )",
                             "first", ""));
  AV* args = host.GetArray("main::args");
  ASSERT_NE(args, nullptr);
  // An empty second argument is still an argument.
  ASSERT_EQ(host.ArrayCount(args), 2);
  EXPECT_STREQ(host.TextOf(host.ArrayElement(args, 0)), "first");
  EXPECT_STREQ(host.TextOf(host.ArrayElement(args, 1)), "");

  AV* values = host.GetArray("main::values");
  ASSERT_EQ(host.ArrayCount(values), 7);
  EXPECT_EQ(host.IntOf(host.ArrayElement(values, 0)), 42);
  EXPECT_EQ(host.NumberOf(host.ArrayElement(values, 1)), 2.5);
  EXPECT_EQ(host.IntOf(host.ArrayElement(values, 1)), 2);
  EXPECT_EQ(host.IntOf(host.ArrayElement(values, 2)), 12);  // a fraction in a text is dropped
  EXPECT_EQ(host.NumberOf(host.ArrayElement(values, 2)), 12.75);
  EXPECT_STREQ(host.TextOf(host.ArrayElement(values, 0)), "42");
  EXPECT_EQ(host.IntOf(host.ArrayElement(values, 4)), 1000);
  EXPECT_EQ(host.IntOf(host.ArrayElement(values, 5)), 0);
  AV* inner = host.ArrayOf(host.ArrayElement(values, 6));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(host.IntOf(host.ArrayElement(inner, 1)), 8);
  EXPECT_EQ(host.ArrayOf(host.ArrayElement(values, 0)), nullptr);  // not a reference

  HV* table = host.GetHash("main::table");
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(host.TextOf(host.HashElement(table, "key")), "value");
  EXPECT_EQ(host.IntOf(host.HashElement(table, "n")), 3);
  EXPECT_EQ(host.HashElement(table, "missing"), nullptr);

  // What the script did not create is absent, never created by the reader.
  EXPECT_EQ(host.GetArray("main::nothing"), nullptr);
  EXPECT_EQ(host.GetHash("main::nothing"), nullptr);
  EXPECT_EQ(host.GetArray("main::nothing"), nullptr);
  EXPECT_EQ(host.ArrayElement(values, 7), nullptr);
  EXPECT_EQ(host.ArrayElement(values, -1), nullptr);
}

TEST(PerlHost, ScriptThatDiesHalfwayKeepsWhatItBuilt) {
  PerlHost host;
  EXPECT_TRUE(host.RunScript("our @built = (1, 2); die \"halfway\\n\"; push @built, 3; our @after = (1);", "", ""));
  EXPECT_EQ(host.ArrayCount(host.GetArray("main::built")), 2);
  EXPECT_EQ(host.ArrayCount(host.GetArray("main::after")), 0);

  // A script that does not even compile still counts as started; it left nothing.
  PerlHost broken;
  EXPECT_TRUE(broken.RunScript("our @x = (1; this is not perl", "", ""));
  EXPECT_EQ(broken.ArrayCount(broken.GetArray("main::x")), 0);
}

TEST(PerlHost, ArgumentsAreDataEvenWhenTheyLookLikeSwitchesOrCode) {
  zephtest::ScratchDir dir;
  zephtest::ChangeDir here(dir.path);
  const std::string trap = "-eBEGIN{open(my $f, '>', 'pwned')}";
  PerlHost host;
  ASSERT_TRUE(host.RunScript("our @args = @ARGV;", trap.c_str(), "-MPOSIX"));
  AV* args = host.GetArray("main::args");
  ASSERT_EQ(host.ArrayCount(args), 2);
  EXPECT_EQ(host.TextOf(host.ArrayElement(args, 0)), trap);
  EXPECT_STREQ(host.TextOf(host.ArrayElement(args, 1)), "-MPOSIX");
  host.CloseInterpreter();
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(PerlHost, CallSubPassesTextAndReportsFailures) {
  PerlHost host;
  ASSERT_TRUE(host.RunScript(R"(
      our @got;
      sub Collect { push @got, @_; }
      sub Fails { die "no\n"; }
    )",
                             "", ""));
  EXPECT_TRUE(host.CallSub("Collect", {"a b", "\"quoted\"", ""}));
  EXPECT_TRUE(host.CallSub("Collect", {"c"}));
  AV* got = host.GetArray("main::got");
  ASSERT_EQ(host.ArrayCount(got), 4);
  EXPECT_STREQ(host.TextOf(host.ArrayElement(got, 1)), "\"quoted\"");
  EXPECT_STREQ(host.TextOf(host.ArrayElement(got, 3)), "c");
  EXPECT_FALSE(host.CallSub("Fails", {}));
  EXPECT_FALSE(host.CallSub("NoSuchSub", {}));
  // The interpreter is still usable after a failed call.
  EXPECT_TRUE(host.CallSub("Collect", {"d"}));
  EXPECT_EQ(host.ArrayCount(got), 5);
}

TEST(PerlHost, TextsKeepTheirNulBytesBothWays) {
  const std::string first("a\0b;c", 5), second("\0", 1), third("x\0\0y", 4);
  PerlHost host;
  ASSERT_TRUE(host.RunScript(R"(
      our @lengths = map { length } @ARGV;
      our @args = @ARGV;
      our @got;
      sub Collect { push @got, map { length($_) . ":" . join(",", map { ord } split //) } @_; }
    )",
                             first, second));
  AV* lengths = host.GetArray("main::lengths");
  ASSERT_EQ(host.ArrayCount(lengths), 2);
  EXPECT_EQ(host.IntOf(host.ArrayElement(lengths, 0)), 5);
  EXPECT_EQ(host.IntOf(host.ArrayElement(lengths, 1)), 1);
  EXPECT_EQ(host.StringOf(host.ArrayElement(host.GetArray("main::args"), 0)), first);
  // The C string reader ends at the NUL; the string reader keeps it.
  EXPECT_STREQ(host.TextOf(host.ArrayElement(host.GetArray("main::args"), 0)), "a");

  EXPECT_TRUE(host.CallSub("Collect", {third, ""}));
  AV* got = host.GetArray("main::got");
  ASSERT_EQ(host.ArrayCount(got), 2);
  EXPECT_EQ(host.StringOf(host.ArrayElement(got, 0)), "4:120,0,0,121");
  EXPECT_EQ(host.StringOf(host.ArrayElement(got, 1)), "0:");
  EXPECT_EQ(host.StringOf(nullptr), "");
}

TEST(PerlHost, EveryParseStartsFreshAndClosingIsIdempotent) {
  PerlHost host;
  ASSERT_TRUE(host.RunScript("our @first = (1);", "", ""));
  ASSERT_TRUE(host.RunScript("our @second = (2);", "", ""));
  EXPECT_EQ(host.GetArray("main::first"), nullptr);
  EXPECT_NE(host.GetArray("main::second"), nullptr);
  host.CloseInterpreter();
  EXPECT_FALSE(host.HasInterpreter());
  host.CloseInterpreter();
  EXPECT_EQ(host.GetArray("main::second"), nullptr);
  EXPECT_EQ(host.IntOf(nullptr), 0);
  EXPECT_STREQ(host.TextOf(nullptr), "");
  EXPECT_FALSE(host.CallSub("Anything", {}));
}

// A script is compiled once and every run gets a copy: what one run changes (values, even
// routines) must be gone in the next, and the script must see what a new interpreter shows it.
TEST(PerlHost, EveryRunOfTheSameScriptStartsFromItsText) {
  const char* script =
      "our @seen = ();\n"
      "our @line = (__LINE__);\n"
      "our @first = (shift);\n"
      "sub Add { push @seen, $_[0]; no warnings; *Add = sub { push @seen, 'replaced'; }; }\n";
  PerlHost host;
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(host.RunScript(script, "one", "two"));
    EXPECT_EQ(host.ArrayCount(host.GetArray("main::seen")), 0) << "run " << run;
    EXPECT_EQ(host.IntOf(host.ArrayElement(host.GetArray("main::line"), 0)), 2);  // the script's own lines
    EXPECT_EQ(host.StringOf(host.ArrayElement(host.GetArray("main::first"), 0)), "one");
    EXPECT_EQ(host.ArrayCount(host.GetArray("main::ARGV")), 2);
    EXPECT_TRUE(host.CallSub("Add", {"a"}));
    EXPECT_TRUE(host.CallSub("Add", {"b"}));
    AV* seen = host.GetArray("main::seen");
    ASSERT_EQ(host.ArrayCount(seen), 2);
    EXPECT_EQ(host.StringOf(host.ArrayElement(seen, 0)), "a");
    EXPECT_EQ(host.StringOf(host.ArrayElement(seen, 1)), "replaced");
  }

  // A script that cannot be compiled as one routine's body (text after __END__) still runs.
  ASSERT_TRUE(host.RunScript("our @before = (1);\n__END__\nnot perl {", "", ""));
  EXPECT_EQ(host.ArrayCount(host.GetArray("main::before")), 1);
  EXPECT_EQ(host.GetArray("main::seen"), nullptr);
}

// A host that still holds a live copy when the program ends (a static loader, say) is
// destroyed after the list of compiled scripts, which was created after it: the original it
// was copied from must still be there when its copy is closed.
TEST(PerlHost, ACopyLiveAtExitIsClosedAfterTheScriptListIsGone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process: no script compiled before
  EXPECT_EXIT(
      {
        static PerlHost host;
        if (!host.RunScript("our @kept = (1, 2, 3);\n", "", "") || host.ArrayCount(host.GetArray("main::kept")) != 3)
          std::_Exit(2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PerlHost, PrintAndScriptOutputStayInOrder) {
  zephtest::CapturedStdout capture;
  {
    PerlHost host;
    host.Print("before\n");
    EXPECT_TRUE(host.RunScript("print \"script\\n\"; sub Say { print \"sub $_[0]\\n\"; }", "", ""));
    host.Print("host %d\n", 1);
    host.CallSub("Say", {"x"});
    host.Print("host %s\n", "2");
    host.CloseInterpreter();
    host.Print("after\n");
  }
  EXPECT_EQ(capture.Take(), "before\nscript\nhost 1\nsub x\nhost 2\nafter\n");

  // The console can be standard error instead, for the script as well.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    PerlHost host;
    host.SetConsole(PerlHost::Console::StdErr);
    EXPECT_TRUE(host.RunScript("print \"script\\n\";", "", ""));
    host.Print("host\n");
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "script\nhost\n");
}

}  // namespace
