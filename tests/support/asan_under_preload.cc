// Programs run under an LD_PRELOAD library (the umockdev preload) come after
// it in link order, which AddressSanitizer refuses by default. The variable
// ASAN_OPTIONS can still override this.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }
