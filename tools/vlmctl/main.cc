// vlmctl: the command-line companion of the assistant, sharing all its code.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/http_proxy_setup.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace {

// Settles which environment root to use from the options in front of the command name, then hands
// the remaining words to one command function, whose return value becomes the exit code. The proxy
// setup comes first, then a single context carrying the root and both output streams, then the
// choice of command. Mistakes found here, such as an unknown option or command, print the usage on
// standard error and return 2.
constexpr const char* kUsage =
    "usage: vlmctl [--root DIR] COMMAND [ARG...]\n"
    "\n"
    "commands:\n"
    "  env init [--profile NAME] [--link-system-hosts]   make a new environment root\n"
    "  env init [--profile NAME] --import FILE...        make a root from a Windows PC's .reg\n"
    "                                                    exports (regedit's File > Export)\n"
    "  env info                                          describe the environment root\n"
    "  env profiles                                      list the machine profiles\n"
    "  env reboot                                        restart the emulated machine: pending\n"
    "                                                    file operations, service states\n"
    "  reg query|add|delete|import|export ...            the registry, as reg.exe\n"
    "  xml FILE                                          check that FILE is well-formed XML\n"
    "  command [--async] [--yes|--no] [--config FILE] NAME [ARG...]\n"
    "                                                    run one page command (--list: all)\n"
    "  session [--yes|--no] [--config FILE]              page commands from standard input, one\n"
    "                                                    JSON array a line, in one process\n"
    "  pe-version [--set VERSION] FILE                   the fixed version of a PE file, or a\n"
    "                                                    new library file with that version\n"
    "  key qz                                            first-generation key: token state, end "
    "date\n"
    "  key lg                                            second-generation key: the seven "
    "checks\n"
    "  service list | set NAME [OPTION VALUE...] | start NAME\n"
    "                                                    the emulated service control manager\n"
    "  usb list                                          the USB tree: hubs, devices, identifiers\n"
    "  usb watch [--config FILE] [--key TYPE=IDS]...     print USB plug and unplug events and "
    "the keys\n"
    "                                                    plugged and pulled out, until Ctrl+C\n"
    "  check [--fix] [--json] [--yes|--no] [--config FILE]\n"
    "                                                    the page's full check without a window\n"
    "  zones [--json]                                    Internet Explorer's zones, site "
    "mappings, proxy\n"
    "  security-center list [--json]                     antivirus and firewall products, "
    "Windows\n"
    "                                                    Firewall, Automatic Updates\n"
    "  security-center add|remove antivirus|firewall NAME [OPTION...]\n"
    "                                                    change the Security Center's "
    "products\n"
    "  http get URL                                      GET through the HTTP agent (body to "
    "stdout)\n"
    "  http download URL FILE                            download through the HTTP agent\n"
    "  certs list STORE                                  the user's certificate store STORE as\n"
    "                                                    programs see it (the machine's too)\n"
    "  certs import [--yes|--no] STORE FILE              add DER or PEM certificates to STORE\n"
    "  certs delete STORE THUMBPRINT                     remove a certificate from STORE\n"
    "  probe [--json] [connected|resolve NAME|public [MS]|config [MS]]\n"
    "                                                    the network probes, with their times\n"
    "  ie-cache add KIND URL [--file NAME] [--content TEXT] [--group N]\n"
    "                                                    add to Internet Explorer's URL cache\n"
    "  ie-cache list [--json] | ie-cache clear FLAGS     its entries; ClearIECache\n"
    "\n"
    "The root is DIR, else $VLM_ROOT, else $XDG_DATA_HOME/zerapet/root.\n"
    "VLM_EXTRA_CA_FILE names a PEM file of CA certificates trusted beside the system's\n"
    "and the root's \"ROOT\" store.\n"
    "Web requests follow the root's Internet Explorer proxy settings.\n";

}  // namespace

int main(int argc, char** argv) {
  // The program's own name is dropped. The command's arguments are a view into this vector, so it
  // must not be changed or moved once that view is made.
  std::vector<std::string> args(argv + 1, argv + argc);
  // The starting value, which a --root option replaces; when the option is repeated, the last one
  // counts.
  std::filesystem::path root = Zerapet::Platform::EnvironmentRoot::DefaultDirectory();

  std::size_t next = 0;
  // Parsing stops at the first word without a leading "--", so later options belong to the
  // command. In "--root /tmp/r zones --json", next goes from 0 to 2, the command is zones and
  // --json is left for it. A word with a single dash also stops the loop and is then taken as a
  // command name.
  while (next < args.size() && args[next].starts_with("--")) {
    const std::string& option = args[next];
    // A --root that is the last word has no directory to take; it fails this test and ends below
    // as an unknown option.
    if (option == "--root" && next + 1 < args.size()) {
      root = args[next + 1];
      next += 2;
    } else if (option.starts_with("--root=")) {
      // 7 is the length of "--root=", so "--root=/tmp/r" leaves "/tmp/r".
      root = option.substr(7);
      ++next;
    } else if (option == "--help") {
      // Help that was asked for is a success and goes to standard output, so it can be piped; the
      // same text after a mistake goes to standard error. Options are handled in order, so an
      // unknown one before --help still ends in the error.
      std::cout << kUsage;
      return EXIT_SUCCESS;
    } else {
      std::cerr << "vlmctl: unknown option " << option << "\n" << kUsage;
      return 2;
    }
  }
  // Reached with no words at all or with options only. Without this test, reading the command name
  // below would run past the end of the vector.
  if (next >= args.size()) {
    std::cerr << kUsage;
    return 2;
  }

  // Requests go out as the assistant's do: through Internet Explorer's proxy
  // settings of the chosen root.
  Zerapet::App::UseInternetExplorerProxy();
  // Commands such as ie-cache ask this context for the environment root and give up when it
  // returns null; key qz never asks for it.
  Zerapet::Vlmctl::Context context(root, std::cout, std::cerr);
  const std::string command = args[next];
  // The words after the command name. When the name is the last word, the pointer is one past the
  // end and the count is 0, which is a valid empty view; for "usb list" the count is 1.
  const Zerapet::Vlmctl::Arguments rest(args.data() + next + 1, args.size() - next - 1);
  // Names are compared exactly and the first match returns. Nothing ties this chain to the usage
  // text, so a new command has to be added to both.
  if (command == "env") return Zerapet::Vlmctl::RunEnvCommand(context, rest);
  if (command == "reg") return Zerapet::Vlmctl::RunRegCommand(context, rest);
  if (command == "xml") return Zerapet::Vlmctl::RunXmlCommand(context, rest);
  if (command == "command") return Zerapet::Vlmctl::RunCommandCommand(context, rest);
  if (command == "service") return Zerapet::Vlmctl::RunServiceCommand(context, rest);
  if (command == "session") return Zerapet::Vlmctl::RunSessionCommand(context, rest);
  if (command == "usb") return Zerapet::Vlmctl::RunUsbCommand(context, rest);
  if (command == "check") return Zerapet::Vlmctl::RunCheckCommand(context, rest);
  if (command == "zones") return Zerapet::Vlmctl::RunZonesCommand(context, rest);
  if (command == "security-center") {
    return Zerapet::Vlmctl::RunSecurityCenterCommand(context, rest);
  }
  if (command == "http") return Zerapet::Vlmctl::RunHttpCommand(context, rest);
  if (command == "certs") return Zerapet::Vlmctl::RunCertsCommand(context, rest);
  if (command == "probe") return Zerapet::Vlmctl::RunProbeCommand(context, rest);
  if (command == "ie-cache") return Zerapet::Vlmctl::RunIeCacheCommand(context, rest);
  if (command == "pe-version") return Zerapet::Vlmctl::RunPeVersionCommand(context, rest);
  // The key commands are chosen by a second word, and the emptiness test must come before rest[0]
  // is read. subspan(1) drops that word, so a plain "key qz" reaches its function with no
  // arguments, as that function requires.
  if (command == "key" && !rest.empty() && rest[0] == "qz") {
    return Zerapet::Vlmctl::RunKeyQzCommand(context, rest.subspan(1));
  }
  if (command == "key" && !rest.empty() && rest[0] == "lg") {
    return Zerapet::Vlmctl::RunKeyLgCommand(context, rest.subspan(1));
  }
  // "key" alone, or with a word other than qz or lg, also ends here, and the message then names
  // only "key". The code 2 is the one the commands return for usage errors, which keeps it apart
  // from their 1 for failed work.
  std::cerr << "vlmctl: unknown command " << command << "\n" << kUsage;
  return 2;
}
