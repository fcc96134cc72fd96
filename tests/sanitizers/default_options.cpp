// The sanitizer options of every instrumented program of this build (the test programs, the
// plugin, the simulator), built into the program itself: the plugin is started by Terraform,
// which neither hands it our environment reliably nor shows what it writes to standard error.
// Every report goes to a file of the build's report folder (one per process, created only when
// there is something to report), which `scripts/sanitize` checks after the tests; the
// suppressions are the files beside this one. Options in the environment (TSAN_OPTIONS and the
// like) still come after these and win. Compiled only into the address and thread builds (see
// CMakeLists.txt here); the macros are that build's paths.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FERROX_THREAD_SANITIZER 1
#endif
#if __has_feature(address_sanitizer)
#define FERROX_ADDRESS_SANITIZER 1
#endif
#endif

#define FERROX_REPORTS_AT(prefix) "log_path=" FERROX_SANITIZER_REPORTS "/" prefix

extern "C" {

#ifdef FERROX_THREAD_SANITIZER
// halt_on_error=0: a test that meets a race runs to its end, so one run shows every race.
__attribute__((visibility("default"), used)) const char* __tsan_default_options() {
  return FERROX_REPORTS_AT("tsan") ":suppressions=" FERROX_SANITIZER_SUPPRESSIONS
                                   "/tsan.supp:print_suppressions=0:halt_on_error=0"
                                   ":second_deadlock_stack=1" FERROX_SYMBOLIZER_OPTION;
}
#endif

#ifdef FERROX_ADDRESS_SANITIZER
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return FERROX_REPORTS_AT("asan") ":detect_leaks=1" FERROX_SYMBOLIZER_OPTION;
}

__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "suppressions=" FERROX_SANITIZER_SUPPRESSIONS "/lsan.supp:print_suppressions=0";
}

// UBSan runs inside the AddressSanitizer runtime here and shares its report file (asan.PID).
__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
#endif

}  // extern "C"
