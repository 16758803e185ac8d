// vlmctl key lg: runs the seven checks of the key detection library, loaded
// by name as the assistant loads it, and prints one line per check:
//   NAME<TAB>RESULT<TAB>MEANING[<TAB>TEXT]
// The library's texts are narrow text of the machine's code page; they are
// shown as UTF-8.
#include <array>
#include <ostream>
#include <string>

#include "common/hex.h"
#include "common/utf.h"
#include "lgvlmdetect/lgvlmdetect.h"
#include "platform/code_page.h"
#include "platform/self_process.h"
#include "platform/shared_library.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

// Looks up all seven exports before calling any, then runs each check once and puts its number
// into words through a table of meanings. The environment root supplies both the directory the
// library works on and the code page that decodes its texts. The exit code tells whether the
// checks could run, not what they found: 0 after all seven, 1 without a root, library or export, 2
// for extra arguments.
constexpr const char* kKeyUsage = "usage: vlmctl key lg\n";

// A result's meaning, per export, indexed by the result.
struct Meanings {
  // The list only points at its strings' array. That array lives as long as the constants below
  // because each is initialized directly as an aggregate; a constructor that stored a list passed
  // to it would leave this dangling.
  std::initializer_list<const char*> texts;
  const char* Of(int result) const {
    // Results outside the list get a fixed text instead of a read past its end: for kConnection, 2
    // is "keys cannot be listed" and 3 is "unknown result".
    if (result < 0 || static_cast<std::size_t>(result) >= texts.size()) return "unknown result";
    return texts.begin()[result];
  }
};

// A text's position is the result it explains, so the order must follow the library's numbers.
// They differ by export: "no key" is 1 here but 2 for the lock status.
const Meanings kConnection{{"a key is attached", "no key", "keys cannot be listed"}};
const Meanings kFactory{{"maker written"}};
const Meanings kLockStatus{{"not locked", "locked", "no key", "listing or key operation failed"}};
const Meanings kToolRunning{
    {"key tool running", "key tool not running", "process list cannot be read"}};
const Meanings kKeyId{{"key ID written", "no key", "keys cannot be listed"}};
const Meanings kCertReg{{"every certificate registered", "a certificate is not registered",
                         "no key", "no certificate on the key",
                         "listing, key operation or store failed"}};
const Meanings kCertDate{{"expiry date written", "no certificate on the key", "no key",
                          "listing or key operation failed"}};

// with_text is separate from the text so that an empty text still gets its column, and a text that
// does not apply can be left out.
void PrintLine(std::ostream& out, const char* name, int result, const Meanings& meanings,
               const std::string& text = {}, bool with_text = false) {
  out << name << '\t' << result << '\t' << meanings.Of(result);
  if (with_text) out << '\t' << text;
  out << '\n';
}

// The cast is unchecked, so Function must match the export's real signature. A missing name is
// reported but does not stop the lookups, so one run names every export that is missing.
template <typename Function>
Function Export(const Platform::SharedLibrary& library, const char* name, std::ostream& err) {
  const auto address = reinterpret_cast<Function>(library.Find(name));
  if (address == nullptr) err << "vlmctl key lg: the library does not export " << name << "\n";
  return address;
}

// The second-generation key's library: each check through its export.
int RunLgKeyChecks(Context& context) {
  Platform::EnvironmentRoot* environment = context.Environment();
  if (environment == nullptr) return 1;
  // The library opens the root named by $VLM_ROOT for each call.
  Platform::SetProcessVariable("VLM_ROOT", environment->directory().string());
  // The addresses found below lie inside this library, so it has to stay loaded until the last
  // check returns.
  const auto library = Platform::SharedLibrary::Load(u"LgVlmDetect.dll");
  if (!library) {
    context.err() << "vlmctl key lg: cannot load LgVlmDetect.dll\n";
    return 1;
  }
  const auto connection =
      Export<CheckKeyConnectionFunction>(*library, "CheckKeyConnection", context.err());
  const auto factory = Export<CheckKeyFactoryFunction>(*library, "CheckKeyFactory", context.err());
  const auto lock_status =
      Export<CheckKeyLockStatusFunction>(*library, "CheckKeyLockStatus", context.err());
  const auto tool = Export<CheckKeyMTEnableFunction>(*library, "CheckKeyMTEnable", context.err());
  const auto key_id = Export<CheckKeyIdFunction>(*library, "CheckKeyId", context.err());
  const auto cert_reg = Export<CheckKeyCertRegFunction>(*library, "CheckKeyCertReg", context.err());
  const auto cert_date =
      Export<CheckKeyCertDateFunction>(*library, "CheckKeyCertDate", context.err());
  if (!connection || !factory || !lock_status || !tool || !key_id || !cert_reg || !cert_date) {
    return 1;
  }
  const std::uint32_t code_page = environment->settings().ansi_code_page;
  const auto text_of = [code_page](const char* narrow) {
    return Utf16ToUtf8(Platform::CodePageToUtf16(narrow, code_page));
  };
  std::ostream& out = context.out();

  PrintLine(out, "CheckKeyConnection", connection(), kConnection);
  // Zero-filled, so a check that writes nothing leaves an empty text.
  std::array<char, 128> maker{};
  const int maker_result = factory(maker.data());
  // The maker's text is shown whatever the result, unlike the key ID and the date, which are shown
  // only for result 0.
  PrintLine(out, "CheckKeyFactory", maker_result, kFactory, text_of(maker.data()), true);
  PrintLine(out, "CheckKeyLockStatus", lock_status(), kLockStatus);
  PrintLine(out, "CheckKeyMTEnable", tool(), kToolRunning);
  std::array<char, 16> id{};
  const int id_result = key_id(id.data());
  // The ID is raw bytes, not text: all 16 go to the encoder with an explicit length, since a zero
  // byte among them would end a C string early.
  PrintLine(out, "CheckKeyId", id_result, kKeyId, HexEncode(std::string_view(id.data(), id.size())),
            id_result == 0);
  PrintLine(out, "CheckKeyCertReg", cert_reg(), kCertReg);
  std::array<char, 128> date{};
  const int date_result = cert_date(date.data());
  PrintLine(out, "CheckKeyCertDate", date_result, kCertDate, text_of(date.data()),
            date_result == 0);
  return 0;
}

}  // namespace

int RunKeyLgCommand(Context& context, Arguments args) {
  if (!args.empty()) {
    context.err() << kKeyUsage;
    return 2;
  }
  return RunLgKeyChecks(context);
}

}  // namespace Zerapet::Vlmctl
