// Leaks that LeakSanitizer reports at exit of the window tests, all inside
// fontconfig's and the JavaScript engine's own caches (allocated and never
// freed by those libraries, with no frame of ours on the stack). Only these
// libraries are named, so a leak in our code is still reported. Without
// AddressSanitizer nothing reads this.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libwebkit2gtk-4.1.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n";
}
