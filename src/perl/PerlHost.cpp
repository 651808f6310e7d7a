#include "perl/PerlHost.h"

#include <EXTERN.h>
#include <perl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The interpreter library is initialised once per process, before the first interpreter.
void InitPerlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    static int argc = 1;
    static char name[] = "";
    static char* args[] = {name, nullptr};
    static char** argv = args;
    static char* envs[] = {nullptr};
    static char** env = envs;
    PERL_SYS_INIT3(&argc, &argv, &env);
  });
}

// The empty program every interpreter starts from: "-e 0". The arguments never pass through
// the start-up vector (see RunScript).
std::vector<char*> EmptyProgramVector(std::vector<std::string>& text) {
  text = {"", "-e", "0"};
  std::vector<char*> vector;
  for (std::string& s : text) vector.push_back(s.data());
  vector.push_back(nullptr);
  return vector;
}

}  // namespace

#ifdef USE_ITHREADS
// A script compiled once and never run. Compiling a loader script takes most of a load's
// time, so every run of the script gets a copy of this interpreter (the interpreter's own
// clone) and runs the copy: each run starts from the state the script's text gives, with
// nothing of an earlier run in it, as with a new interpreter, and without compiling again.
//
// The script is compiled as the body of one routine, with its line numbers kept. A script
// that does not compile so (a syntax error, or text after __END__) is run the old way, in a
// new interpreter, so that it behaves exactly as before. The copies share the compiled code
// with the original, so an original is only ever destroyed while no copy of it lives: every
// host holding a copy holds the original too.
struct PerlHost::CompiledScript {
  std::string text;
  PerlInterpreter* original = nullptr;
  bool compiled = false;
  std::vector<std::string> argumentText;
  std::vector<char*> argumentVector;

  ~CompiledScript() {
    if (!original) return;
    PerlInterpreter* my_perl = original;
    PERL_SET_CONTEXT(my_perl);
    PL_perl_destruct_level = 1;
    perl_destruct(my_perl);
    perl_free(my_perl);
  }
};

namespace {

constexpr const char* kScriptBody = "main::__ScriptBody";
// The scripts kept compiled: the loaders use two; tests and tools may bring a few more.
constexpr std::size_t kCompiledScriptsKept = 8;

std::vector<std::shared_ptr<PerlHost::CompiledScript>>& CompiledScripts() {
  static std::vector<std::shared_ptr<PerlHost::CompiledScript>> scripts;
  return scripts;
}

std::shared_ptr<PerlHost::CompiledScript> Compile(const char* script) {
  auto& scripts = CompiledScripts();
  for (auto& s : scripts)
    if (s->text == script) return s;
  if (scripts.size() >= kCompiledScriptsKept) {
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
      if (it->use_count() != 1) continue;  // a copy of it lives
      scripts.erase(it);
      break;
    }
  }
  auto compiled = std::make_shared<PerlHost::CompiledScript>();
  compiled->text = script;
  PerlInterpreter* my_perl = perl_alloc();
  if (my_perl) {
    compiled->original = my_perl;
    PERL_SET_CONTEXT(my_perl);
    perl_construct(my_perl);
    PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
    compiled->argumentVector = EmptyProgramVector(compiled->argumentText);
    if (perl_parse(my_perl, nullptr, static_cast<int>(compiled->argumentText.size()),
                   compiled->argumentVector.data(), nullptr) == 0) {
      // "#line 1" keeps the script's own line numbers in its messages.
      const std::string body = std::string("sub ") + kScriptBody + " {\n# line 1\n" + script + "\n}";
      eval_pv(body.c_str(), FALSE);
      compiled->compiled = !SvTRUE(ERRSV) && get_cv(kScriptBody, 0) != nullptr;
    }
  }
  scripts.push_back(compiled);
  return compiled;
}

}  // namespace
#endif

PerlHost::PerlHost() = default;

PerlHost::~PerlHost() { CloseInterpreter(); }

bool PerlHost::RunScript(const char* script, const char* argument1, const char* argument2) {
  return RunScript(script, std::string(argument1 ? argument1 : ""), std::string(argument2 ? argument2 : ""));
}

bool PerlHost::RunScript(const char* script, const std::string& argument1, const std::string& argument2) {
  InitPerlOnce();
  CloseInterpreter();
  // The interpreter writes through its own buffers: hand it a clean C stream first.
  std::fflush(stdout);
  std::fflush(stderr);
  if (!script) script = "";

#ifdef USE_ITHREADS
  std::shared_ptr<CompiledScript> compiled = Compile(script);
  if (compiled->compiled) {
    PerlInterpreter* original = compiled->original;
    PERL_SET_CONTEXT(original);
    PerlInterpreter* my_perl = perl_clone(original, 0);
    if (!my_perl) return false;
    PERL_SET_CONTEXT(my_perl);
    interpreter = my_perl;
    source = compiled;
    PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
    SetArguments(argument1, argument2);
    if (console == Console::StdErr) eval_pv("select(STDERR); $| = 1;", FALSE);
    // The script's top level, with the arguments in @_ as well (for a top-level "shift"). A
    // die is caught here and left in $@.
    CallSub(kScriptBody, {argument1, argument2});
    return true;
  }
#endif

  PerlInterpreter* my_perl = perl_alloc();
  if (!my_perl) return false;
  interpreter = my_perl;
  PERL_SET_CONTEXT(my_perl);
  perl_construct(my_perl);
  PL_exit_flags |= PERL_EXIT_DESTRUCT_END;

  // The empty program "0". The two arguments never pass through the interpreter's start-up
  // vector: a C string there would end at a NUL byte, and a text starting with '-' could
  // become a switch. They are put into @ARGV afterwards as values of their full length.
  argumentVector = EmptyProgramVector(argumentText);
  if (perl_parse(my_perl, nullptr, static_cast<int>(argumentText.size()), argumentVector.data(), nullptr) != 0)
    return false;
  SetArguments(argument1, argument2);

  if (console == Console::StdErr) eval_pv("select(STDERR); $| = 1;", FALSE);
  // Compile and run the whole script; its top level calls its main routine. A die is caught
  // here and left in $@.
  eval_pv(script, FALSE);
  return true;
}

void PerlHost::SetArguments(const std::string& argument1, const std::string& argument2) {
  PerlInterpreter* my_perl = interpreter;
  AV* arguments = get_av("main::ARGV", GV_ADD);
  av_clear(arguments);
  av_push(arguments, newSVpvn(argument1.data(), argument1.size()));
  av_push(arguments, newSVpvn(argument2.data(), argument2.size()));
}

void PerlHost::CloseInterpreter() {
  if (!interpreter) return;
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  PerlIO_flush(PerlIO_stdout());
  PerlIO_flush(PerlIO_stderr());
  // Full clean-up, so nothing of one parse survives into the next.
  PL_perl_destruct_level = 1;
  perl_destruct(my_perl);
  perl_free(my_perl);
  interpreter = nullptr;
  source.reset();  // after the copy: this may destroy the original
  argumentVector.clear();
  argumentText.clear();
}

AV* PerlHost::GetArray(const char* name) {
  if (!interpreter || !name) return nullptr;
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  return get_av(name, 0);
}

HV* PerlHost::GetHash(const char* name) {
  if (!interpreter || !name) return nullptr;
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  return get_hv(name, 0);
}

std::int64_t PerlHost::ArrayCount(AV* array) {
  if (!interpreter || !array) return 0;
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  return static_cast<std::int64_t>(av_len(array)) + 1;
}

SV* PerlHost::ArrayElement(AV* array, std::int64_t index) {
  if (!interpreter || !array || index < 0) return nullptr;
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  SV** element = av_fetch(array, static_cast<SSize_t>(index), 0);
  return element ? *element : nullptr;
}

SV* PerlHost::HashElement(HV* hash, const char* key) {
  if (!interpreter || !hash || !key) return nullptr;
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  SV** element = hv_fetch(hash, key, static_cast<I32>(std::strlen(key)), 0);
  return element ? *element : nullptr;
}

AV* PerlHost::ArrayOf(SV* value) {
  if (!interpreter || !value || !SvROK(value)) return nullptr;
  SV* target = SvRV(value);
  return SvTYPE(target) == SVt_PVAV ? reinterpret_cast<AV*>(target) : nullptr;
}

HV* PerlHost::HashOf(SV* value) {
  if (!interpreter || !value || !SvROK(value)) return nullptr;
  SV* target = SvRV(value);
  return SvTYPE(target) == SVt_PVHV ? reinterpret_cast<HV*>(target) : nullptr;
}

SV* PerlHost::Referent(SV* value) {
  if (!interpreter || !value || !SvROK(value)) return nullptr;
  return SvRV(value);
}

AV* PerlHost::AsArray(SV* value) {
  if (!interpreter || !value) return nullptr;
  return SvTYPE(value) == SVt_PVAV ? reinterpret_cast<AV*>(value) : nullptr;
}

HV* PerlHost::AsHash(SV* value) {
  if (!interpreter || !value) return nullptr;
  return SvTYPE(value) == SVt_PVHV ? reinterpret_cast<HV*>(value) : nullptr;
}

bool PerlHost::IsPlainValue(SV* value) {
  if (!interpreter || !value || SvROK(value)) return false;
  // Numbers and texts; regular expressions, globs and lvalues are not plain values.
  return SvTYPE(value) <= SVt_PVMG;
}

std::int64_t PerlHost::IntOf(SV* value) {
  if (!interpreter || !value) return 0;
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  // The stored integer when there is one, else the interpreter's conversion. Out-of-range
  // numbers are clamped by the interpreter, never undefined.
  return static_cast<std::int64_t>(SvIV(value));
}

double PerlHost::NumberOf(SV* value) {
  if (!interpreter || !value) return 0.0;
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  return static_cast<double>(SvNV(value));
}

const char* PerlHost::TextOf(SV* value) {
  if (!interpreter || !value) return "";
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  const char* text = SvPV_nolen(value);
  return text ? text : "";
}

std::string PerlHost::StringOf(SV* value) {
  if (!interpreter || !value) return std::string();
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  STRLEN length = 0;
  const char* text = SvPV(value, length);
  return text ? std::string(text, length) : std::string();
}

bool PerlHost::CallSub(const char* name, const std::vector<std::string>& arguments) {
  if (!interpreter || !name) return false;
  PerlInterpreter* my_perl = interpreter;
  PERL_SET_CONTEXT(my_perl);
  // A scope of its own, so the argument values are freed per call.
  dSP;
  ENTER;
  SAVETMPS;
  PUSHMARK(SP);
  EXTEND(SP, static_cast<SSize_t>(arguments.size()));
  for (const std::string& a : arguments) PUSHs(sv_2mortal(newSVpvn(a.data(), a.size())));
  PUTBACK;
  call_pv(name, G_DISCARD | G_EVAL);
  const bool ok = !SvTRUE(ERRSV);
  FREETMPS;
  LEAVE;
  return ok;
}

void PerlHost::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (interpreter) {
    PerlInterpreter* my_perl = interpreter;
    PERL_SET_CONTEXT(my_perl);
    PerlIO* out = console == Console::StdErr ? PerlIO_stderr() : PerlIO_stdout();
    PerlIO_vprintf(out, format, args);
  } else {
    std::FILE* out = ConsoleStream();
    std::vfprintf(out, format, args);
    std::fflush(out);
  }
  va_end(args);
}
