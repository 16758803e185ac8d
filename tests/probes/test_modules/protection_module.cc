// Stand-ins for the maker's protection modules: they export the entry
// points by name (never called by the assistant) and, when unloaded, append
// their name to the file $VLM_TEST_UNLOAD_LOG, so a test sees the order.
#include <cstdlib>
#include <fstream>

#define EXPORT extern "C" __attribute__((visibility("default")))

#if defined(SCREEN_PROTECTION)
EXPORT int SwitchProtect(int on) { return on; }
#if !defined(WITHOUT_IS_PROTECT_ON)
EXPORT int IsProtectOn() { return 0; }
#endif
#else
EXPORT int Helvory_ShowMarnockWindow() { return 0; }
EXPORT int Helvory_CloseMarnockWindow() { return 0; }
EXPORT int Helvory_GetProgramWorkStatus() { return 0; }
EXPORT int Helvory_WindowsShowLanguageSet(int language) { return language; }
#endif

__attribute__((destructor)) static void RecordUnload() {
  if (const char* log = std::getenv("VLM_TEST_UNLOAD_LOG")) {
    std::ofstream(log, std::ios::app) << MODULE_NAME << "\n";
  }
}
