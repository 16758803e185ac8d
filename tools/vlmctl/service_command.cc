// vlmctl service: the emulated service control manager, to look at services
// and to set them up for the service checks.
#include <array>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/utf.h"
#include "engine/start_service.h"
#include "platform/current_environment.h"
#include "probes/service_control.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

// Lists, sets up and starts emulated services. RunServiceCommand picks the subcommand; names such
// as auto or running become numbers through their position in the tables below, and List turns
// numbers back into names with NameOf. Set writes its values through the registry, while List and
// Start work on a System::ServiceHandle, and Start leaves the waiting to StartServiceAndWait. Exit
// codes are 0 for success, 1 for a failure and 2 for wrong usage.
constexpr int kUsageError = 2;
constexpr const char* kUsage =
    "usage: vlmctl service list\n"
    "       vlmctl service set NAME [--start boot|system|auto|demand|disabled]\n"
    "                               [--state stopped|start-pending|stop-pending|running|\n"
    "                                        continue-pending|pause-pending|paused]\n"
    "                               [--wait-hint MS] [--check-point N] [--pending-steps N]\n"
    "                               [--start-steps N] [--start-hint MS]\n"
    "                               [--outcome runs|stops|hangs]\n"
    "       vlmctl service start NAME    start it and wait, as the service fix does\n";

// The position is the number stored: boot is 0, demand 3 and disabled 4, as in the start types of
// Windows. Another order would change what Set writes and List shows.
constexpr std::array<std::string_view, 5> kStartNames = {"boot", "system", "auto", "demand",
                                                         "disabled"};
// State numbers begin at 1 for stopped, so the empty first entry only holds the place; IndexOf and
// NameOf both pass over it.
constexpr std::array<std::string_view, 8> kStateNames = {
    "",        "stopped",          "start-pending", "stop-pending",
    "running", "continue-pending", "pause-pending", "paused"};
constexpr std::array<std::string_view, 3> kOutcomeNames = {"runs", "stops", "hangs"};

// Gives the position of a name, so running in kStateNames is 4. The test for empty entries keeps
// an empty argument from matching the placeholder at 0.
template <std::size_t N>
std::optional<std::uint32_t> IndexOf(const std::array<std::string_view, N>& names,
                                     std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!names[i].empty() && names[i] == name) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> Number(std::string_view text) {
  // The largest value, 4294967295, has ten digits, so longer texts are refused at once. Ten digits
  // cannot overflow the 64-bit sum, which leaves the range to a single test after the loop.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

template <std::size_t N>
std::string_view NameOf(const std::array<std::string_view, N>& names, std::uint32_t index) {
  // A number outside the table, or that of the placeholder, shows as a question mark instead of
  // reading past the end.
  return index < N && !names[index].empty() ? names[index] : std::string_view("?");
}

int List(Context& context) {
  std::ostream& out = context.out();
  out << std::left << std::setw(32) << "NAME" << std::setw(10) << "START" << std::setw(18)
      << "STATE"
      << "CHECKPOINT  WAITHINT\n";
  for (const std::u16string& name : System::ListServices()) {
    System::ServiceHandle service;
    System::ServiceStatus status;
    if (Failed(System::ServiceHandle::Open(name, service))) continue;
    // Looking does not move a pending service on: the state is read as
    // stored, before any query.
    const std::uint32_t start = System::ServiceStartType(name);
    service.PeekStatus(status);
    out << std::setw(32) << Utf16ToUtf8(name) << std::setw(10) << NameOf(kStartNames, start)
        << std::setw(18) << NameOf(kStateNames, status.current_state) << std::setw(12)
        << status.check_point << status.wait_hint << "\n";
  }
  return 0;
}

int Set(Context& context, Arguments args) {
  if (args.empty()) {
    context.err() << kUsage;
    return kUsageError;
  }
  const std::u16string name = Utf8ToUtf16(args[0]);
  std::vector<std::pair<std::u16string, std::uint32_t>> values;
  // Options come in pairs, and all of them are checked before the service is touched, so a bad one
  // changes nothing.
  for (std::size_t i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) {
      context.err() << "vlmctl service set: " << args[i] << " wants a value\n" << kUsage;
      return kUsageError;
    }
    const std::string& option = args[i];
    const std::string& text = args[i + 1];
    std::optional<std::uint32_t> value;
    std::u16string value_name;
    if (option == "--start") {
      value = IndexOf(kStartNames, text);
      value_name = u"Start";
    } else if (option == "--state") {
      value = IndexOf(kStateNames, text);
      value_name = u"EmulatedState";
    } else if (option == "--outcome") {
      value = IndexOf(kOutcomeNames, text);
      value_name = u"EmulatedStartOutcome";
    } else if (option == "--wait-hint") {
      value = Number(text);
      value_name = u"EmulatedWaitHint";
    } else if (option == "--check-point") {
      value = Number(text);
      value_name = u"EmulatedCheckPoint";
    } else if (option == "--pending-steps") {
      value = Number(text);
      value_name = u"EmulatedPendingSteps";
    } else if (option == "--start-steps") {
      value = Number(text);
      value_name = u"EmulatedStartSteps";
    } else if (option == "--start-hint") {
      value = Number(text);
      value_name = u"EmulatedStartHint";
    }
    // An unknown option also leaves value empty and ends here, just as a bad number or name does.
    if (!value) {
      context.err() << "vlmctl service set: bad " << option << " " << text << "\n" << kUsage;
      return kUsageError;
    }
    values.emplace_back(value_name, *value);
  }
  if (context.Environment() == nullptr) return 1;
  // The start type passed here is demand; a --start option is written to the Start value
  // afterwards.
  if (Failed(System::CreateService(name, System::service_start::kDemand))) {
    context.err() << "vlmctl service set: cannot make the service " << args[0] << "\n";
    return 1;
  }
  Platform::RegistryKey key;
  if (context.Environment()->registry().OpenKey(
          Platform::RegistryRoot::kLocalMachine,
          std::u16string(System::kServicesKey).append(u"\\").append(name),
          Platform::reg_access::kAllAccess | Platform::reg_access::kWow64_64Key,
          key) != Win32Error::kSuccess) {
    return 1;
  }
  // Values are written in the order given, so a repeated option ends with its last value. A
  // failure stops here and leaves the earlier values in place.
  for (const auto& [value_name, value] : values) {
    if (key.SetDword(value_name, value) != Win32Error::kSuccess) return 1;
  }
  return 0;
}

int Start(Context& context, const std::string& name) {
  if (context.Environment() == nullptr) return 1;
  System::ServiceHandle service;
  HResult result = System::ServiceHandle::Open(Utf8ToUtf16(name), service);
  // A failed open skips the wait but not the output: its code is printed and decides the exit
  // code, just as that of a failed start does.
  if (Succeeded(result)) {
    Assistant::EmulatedServiceWait wait;
    result = Assistant::StartServiceAndWait(service, wait);
  }
  // hex and setfill stay in force on the stream, so both are set back at the end; setw holds for
  // the next item only.
  context.out() << "0x" << std::hex << std::setw(8) << std::setfill('0')
                << static_cast<std::uint32_t>(result) << std::dec << std::setfill(' ') << "\n";
  return Succeeded(result) ? 0 : 1;
}

}  // namespace

int RunServiceCommand(Context& context, Arguments args) {
  if (args.size() == 1 && args[0] == "list") {
    // List does not check the environment itself, so it is done here; Set and Start make their own
    // check.
    if (context.Environment() == nullptr) return 1;
    return List(context);
  }
  if (!args.empty() && args[0] == "set") return Set(context, args.subspan(1));
  if (args.size() == 2 && args[0] == "start") return Start(context, args[1]);
  context.err() << kUsage;
  return kUsageError;
}

}  // namespace Zerapet::Vlmctl
