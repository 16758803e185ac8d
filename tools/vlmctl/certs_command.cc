// vlmctl certs list|import|delete STORE: the current user's certificate
// stores of the environment root ("ROOT", "CA", "MY", ...).
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/certificate_store.h"
#include "platform/file_io.h"
#include "platform/message_presenter.h"
#include "platform/x509_certificate.h"
#include "tools/vlmctl/vlmctl_context.h"
#include "ui/headless_message_presenter.h"

namespace Zerapet::Vlmctl {
namespace {

// RunCertsCommand prints this with exit status 2 when it refuses the arguments; failures after
// that point return 1 without it.
constexpr const char* kUsage =
    "usage: vlmctl certs list STORE\n"
    "       vlmctl certs import [--yes|--no] STORE FILE   (DER or PEM; a new root asks, default "
    "--no)\n"
    "       vlmctl certs delete STORE THUMBPRINT\n";

// The thumbprint comes from the store entry and not from the decoded certificate, so a damaged
// entry still shows the value that the delete action takes. Both ways out end with an empty line
// that separates the entries.
void PrintCertificate(std::ostream& out, const Platform::StoredCertificate& entry) {
  out << "Thumbprint: " << Utf16ToUtf8(entry.thumbprint) << "\n";
  // Certificates of the machine's and the policies' stores say where they are.
  if (!entry.users_own) out << "Store:      " << Utf16ToUtf8(entry.location) << "\n";
  // An entry without encoded bytes and one whose bytes cannot be described both end up as an empty
  // summary, so one test covers them.
  const auto summary = entry.encoded ? Platform::DescribeCertificate(*entry.encoded) : std::nullopt;
  if (!summary) {
    out << "Damaged:    no readable certificate\n\n";
    return;
  }
  out << "Subject:    " << summary->subject << "\n"
      << "Issuer:     " << summary->issuer << "\n"
      << "Valid:      " << summary->not_before << " to " << summary->not_after << " UTC\n\n";
}

// A store that can be read but holds nothing prints nothing and still returns 0; only a failed
// read gives 1.
int List(Context& context, Platform::Registry& registry, const std::u16string& store) {
  std::vector<Platform::StoredCertificate> entries;
  const Win32Error error = Platform::ListUserCertificateStore(registry, store, entries);
  if (error != Win32Error::kSuccess) {
    context.err() << "vlmctl: the store cannot be read (error " << static_cast<std::uint32_t>(error)
                  << ")\n";
    return 1;
  }
  for (const auto& entry : entries) PrintCertificate(context.out(), entry);
  return 0;
}

// Each certificate of the file is added on its own, and a failure neither stops the loop nor
// undoes earlier imports. With three certificates of which the second is declined, the first and
// third are reported as imported and the status is 1.
int Import(Context& context, Platform::Registry& registry, const std::u16string& store,
           const std::string& file, UI::QuestionAnswer answer) {
  std::string bytes;
  if (Platform::ReadWholeFile(file, 0, bytes) != hresult::kOk) {
    context.err() << "vlmctl: cannot read " << file << "\n";
    return 1;
  }
  // The decoder wants unsigned bytes, so the string's buffer is viewed through a span without a
  // copy; bytes must stay alive and unchanged during the call.
  const auto certificates = Platform::DecodeCertificateFile(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (certificates.empty()) {
    context.err() << "vlmctl: " << file << " holds no DER or PEM certificate\n";
    return 1;
  }
  // The presenter carries the --yes or --no answer, so it has to be in place before the first
  // certificate is added, as adding may ask a question.
  Platform::SetMessagePresenter(
      std::make_shared<UI::HeadlessMessagePresenter>(context.err(), answer));
  int status = 0;
  for (const auto& certificate : certificates) {
    const std::string thumbprint = Platform::DescribeCertificate(certificate)->thumbprint;
    const Win32Error error = Platform::AddToUserCertificateStore(registry, store, certificate);
    // A declined question arrives as kCancelled and is told apart from a real error, but both make
    // the final status 1.
    if (error == Win32Error::kSuccess) {
      context.out() << "Imported " << thumbprint << "\n";
    } else if (error == Win32Error::kCancelled) {
      context.err() << "vlmctl: " << thumbprint << " not imported: the user declined\n";
      status = 1;
    } else {
      context.err() << "vlmctl: " << thumbprint << " not imported (error "
                    << static_cast<std::uint32_t>(error) << ")\n";
      status = 1;
    }
  }
  // The returns above all come before the presenter is set, so this one reset is enough. A new
  // early return inside or after the loop would have to reset it too.
  Platform::SetMessagePresenter(nullptr);
  return status;
}

// Success prints nothing. A thumbprint that is not in the store gets its own message, while other
// errors show their number; both return 1.
int Delete(Context& context, Platform::Registry& registry, const std::u16string& store,
           const std::string& thumbprint) {
  const Win32Error error =
      Platform::DeleteFromUserCertificateStore(registry, store, Utf8ToUtf16(thumbprint));
  if (error == Win32Error::kFileNotFound) {
    context.err() << "vlmctl: the store holds no certificate " << thumbprint << "\n";
    return 1;
  }
  if (error != Win32Error::kSuccess) {
    context.err() << "vlmctl: cannot delete " << thumbprint << " (error "
                  << static_cast<std::uint32_t>(error) << ")\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunCertsCommand(Context& context, Arguments args) {
  if (args.empty()) {
    context.err() << kUsage;
    return 2;
  }
  const std::string& action = args[0];
  std::vector<std::string> operands;
  UI::QuestionAnswer answer = UI::QuestionAnswer::kNo;
  for (const std::string& arg : args.subspan(1)) {
    // The two answers are options for import alone and may stand anywhere after the action; the
    // last one given wins. With another action they count as operands, so "list --yes MY" has two
    // operands and is refused.
    if (action == "import" && (arg == "--yes" || arg == "--no")) {
      answer = arg == "--yes" ? UI::QuestionAnswer::kYes : UI::QuestionAnswer::kNo;
    } else {
      operands.push_back(arg);
    }
  }
  const bool known = (action == "list" && operands.size() == 1) ||
                     ((action == "import" || action == "delete") && operands.size() == 2);
  // The test of known comes first because it guarantees that operands[0] exists. Stores are looked
  // up in the registry, where a backslash separates keys, so a name that contains one is refused.
  if (!known || operands[0].empty() || operands[0].find('\\') != std::string::npos) {
    context.err() << kUsage;
    return 2;
  }
  Platform::EnvironmentRoot* root = context.Environment();
  if (root == nullptr) return 1;
  const std::u16string store = Utf8ToUtf16(operands[0]);
  if (action == "list") return List(context, root->registry(), store);
  if (action == "import") return Import(context, root->registry(), store, operands[1], answer);
  // Only delete can get here, since known has already ruled out other actions.
  return Delete(context, root->registry(), store, operands[1]);
}

}  // namespace Zerapet::Vlmctl
