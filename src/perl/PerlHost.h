// One embedded Perl 5 interpreter for the duration of one parse.
//
// The sequence and scene formats are parsed by Perl scripts the program carries as text.
// A PerlHost creates a fresh interpreter, hands the script its two arguments (as the
// script's @ARGV, never as code), runs it, lets the caller read the arrays and hashes the
// script left behind, and destroys the interpreter. The loaders derive from it. Each script is
// compiled once per process; every run gets a fresh copy of that compiled interpreter, in the
// state the script's text gives, so nothing of one run reaches the next.
//
// Texts travel both ways with their length: a NUL byte inside an argument or a value is an
// ordinary byte, never the end of the text.
//
// Scripts run here must not call exit: inside an embedded interpreter that ends the whole
// process. They stop by returning from their main routine. A script that dies is caught;
// whatever it built before dying stays readable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The interpreter's own opaque types (the same typedefs as the interpreter headers), so that
// users of the host need not include those headers and their macros.
struct interpreter;
struct av;
struct hv;
struct sv;
typedef struct interpreter PerlInterpreter;
typedef struct av AV;
typedef struct hv HV;
typedef struct sv SV;

class PerlHost {
 public:
  // Where the interpreter's console output and the loader's own lines go.
  enum class Console { StdOut, StdErr };

  PerlHost();
  virtual ~PerlHost();
  PerlHost(const PerlHost&) = delete;
  PerlHost& operator=(const PerlHost&) = delete;

  // Runs the script text in a new interpreter whose @ARGV is (argument1, argument2). False
  // when the interpreter refused its start-up arguments (the interpreter then stays
  // allocated until CloseInterpreter). Errors inside the script are not reported: the
  // caller notices them by missing results.
  bool RunScript(const char* script, const std::string& argument1, const std::string& argument2);
  // The same with C strings; a null argument counts as empty.
  bool RunScript(const char* script, const char* argument1, const char* argument2);
  // Destroys a live interpreter; harmless when there is none.
  void CloseInterpreter();
  bool HasInterpreter() const { return interpreter != nullptr; }

  void SetVerbose(bool on) { verbose = on; }
  bool IsVerbose() const { return verbose; }
  // Applies to the next RunScript and to Print.
  void SetConsole(Console c) { console = c; }
  // The stdio stream of the console: where Print writes when no interpreter is live.
  std::FILE* ConsoleStream() const { return console == Console::StdErr ? stderr : stdout; }

  // ---- readers of what the script left behind (null without a live interpreter) ----
  // A global array or hash by name ("main::blocks"); null when the script did not create it.
  AV* GetArray(const char* name);
  HV* GetHash(const char* name);
  // Element count of an array (0 for null).
  std::int64_t ArrayCount(AV* array);
  // An element; null when it does not exist.
  SV* ArrayElement(AV* array, std::int64_t index);
  SV* HashElement(HV* hash, const char* key);
  // The array or hash a value refers to; null when the value is not such a reference.
  AV* ArrayOf(SV* value);
  HV* HashOf(SV* value);
  // What a reference refers to (an array, a hash or a plain value); null for anything else.
  SV* Referent(SV* value);
  bool IsReference(SV* value) { return Referent(value) != nullptr; }
  // A value that is itself an array or a hash (as a referent is), else null.
  AV* AsArray(SV* value);
  HV* AsHash(SV* value);
  // A plain value (a number or a text): neither a reference nor an array, a hash or code.
  bool IsPlainValue(SV* value);
  // Conversions of a value, as the interpreter does them ("12.75" gives 12 as an integer).
  // A null value gives 0, 0.0 and "".
  std::int64_t IntOf(SV* value);
  double NumberOf(SV* value);
  // Valid until the value changes or the interpreter is closed. Ends at the first NUL byte.
  const char* TextOf(SV* value);
  // The whole text of a value, NUL bytes included.
  std::string StringOf(SV* value);
  // Calls a script subroutine with text arguments (each with its full length); false when it
  // does not exist or died.
  bool CallSub(const char* name, const std::vector<std::string>& arguments);

  // printf to the console: through the interpreter's own output while one is live (so its
  // lines and the script's stay in order), else through the C library.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // A script compiled once, of which every run gets a fresh copy (PerlHost.cpp).
  struct CompiledScript;

 protected:
  PerlInterpreter* interpreter = nullptr;
  bool verbose = false;

 private:
  // Puts the two arguments into @ARGV, each with its full length.
  void SetArguments(const std::string& argument1, const std::string& argument2);

  Console console = Console::StdOut;
  // The compiled script the live interpreter is a copy of; null for a new interpreter. Shared,
  // so the original outlives its copies whatever the order of destruction at exit.
  std::shared_ptr<CompiledScript> source;
  // The start-up vector given to the interpreter; it must outlive the interpreter.
  std::vector<std::string> argumentText;
  std::vector<char*> argumentVector;
};
