// In sanitizer builds: fontconfig keeps a few bytes from parsing its configuration files that
// it never frees. The leak checker is told to ignore allocations made inside that library
// (and only there), so the production step and the tools' text drawing pass leak checks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
