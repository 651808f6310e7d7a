// Linked into every fuzz program: the sanitizer's allocator returns null for a request it
// cannot serve, as the C library does in a normal build, instead of reporting it. A reader that
// asks for an impossible size and uses the null it gets back is then found as the crash it is
// in a normal build. ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
