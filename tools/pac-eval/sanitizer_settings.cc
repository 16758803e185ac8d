// ThreadSanitizer's settings for the evaluator, built into it so that they
// hold however it is started. JavaScriptCore runs threads of its own (JIT
// compilation, garbage collection) that synchronise out of
// ThreadSanitizer's sight: races and thread reports with that library in a
// stack are not reported. The evaluator's own code is not in it. Other
// builds never call this function.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
  return "race:libjavascriptcoregtk-4.1.so.0\n"
         "thread:libjavascriptcoregtk-4.1.so.0\n"
         "mutex:libjavascriptcoregtk-4.1.so.0\n";
}
