// Sanitizer settings for programs run under an LD_PRELOAD library (the
// umockdev preload), built into the programs so that they hold for every run,
// CTest's discovery run included. The variables ASAN_OPTIONS and
// TSAN_OPTIONS can still add to them.

// The preload comes before the AddressSanitizer runtime in link order, which
// it refuses by default.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }

// The preload and the test bed's worker thread handle descriptors and memory
// out of ThreadSanitizer's sight (a descriptor closed inside the preload and
// handed out again looks like a race): races with one of these libraries in
// either stack are not reported. The code under test is not in them.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
  return "race:libumockdev-preload.so.0\n"
         "race:libumockdev.so.0\n"
         "race:libgio-2.0.so.0\n"
         "race:libglib-2.0.so.0\n";
}
