// vlmctl ie-cache: Internet Explorer's emulated URL cache and history in the
// profile's folders of the environment root.
//
//   ie-cache add KIND URL [--file NAME] [--content TEXT] [--group N]
//       adds an entry (KIND: normal, sticky, edited, sparse, cookie,
//       history); NAME is its local file, relative to the entry's folder,
//       holding TEXT
//   ie-cache list [--json]
//       every entry: kind, URL, local file, group
//   ie-cache clear FLAGS
//       ClearIECache with FLAGS (1 history, 2 temporary files, 4 cookies)
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "probes/internet_settings.h"
#include "probes/url_cache.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

// Turns the words after ie-cache into calls on the emulated URL cache, which holds the entries;
// nothing is kept here between calls. The first word and the argument count choose the subcommand.
// Adding and clearing check their arguments before they ask the context for the environment root,
// so a mistyped command returns 2 without asking for it. A root that cannot be had, or an entry
// that is refused, returns 1.
constexpr int kFailure = 1;
constexpr int kUsageError = 2;
constexpr const char* kUsage =
    "usage: vlmctl ie-cache add KIND URL [--file NAME] [--content TEXT] [--group N]\n"
    "       vlmctl ie-cache list [--json]\n"
    "       vlmctl ie-cache clear FLAGS\n"
    "KIND: normal, sticky, edited, sparse, cookie, history; FLAGS: 1 history, 2 temporary\n"
    "files, 4 cookies (added together)\n";

// Listing walks this array, so its order is the order of the output.
constexpr System::UrlCacheFolder kFolders[] = {System::UrlCacheFolder::kCache,
                                               System::UrlCacheFolder::kCookies,
                                               System::UrlCacheFolder::kHistory};

// from_chars stops at the first character that is not part of the number, so "4x" would pass as 4
// if the end were not compared too. Empty text, a leading space or plus sign, and a value too
// large for Number fail as well.
template <typename Number>
bool ParseNumber(const std::string& text, Number& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

int Usage(Context& context) {
  context.err() << kUsage;
  return kUsageError;
}

int RunAdd(Context& context, Arguments args) {
  if (args.size() < 2) return Usage(context);
  const auto type = System::CacheEntryTypeOfName(args[0]);
  if (!type) {
    context.err() << "vlmctl ie-cache: unknown kind " << args[0] << "\n";
    return kUsageError;
  }
  System::UrlCacheEntry entry;
  entry.type = *type;
  entry.url = args[1];
  std::string content;
  // Options are pairs after KIND and URL: with "normal URL --file a.txt" the name is at 2, its
  // value at 3, and the loop ends at 4. A last name without a value is a usage error; a repeated
  // option keeps its last value.
  for (std::size_t next = 2; next < args.size(); next += 2) {
    if (next + 1 >= args.size()) return Usage(context);
    const std::string& value = args[next + 1];
    if (args[next] == "--file") {
      entry.file = value;
    } else if (args[next] == "--content") {
      content = value;
    } else if (args[next] == "--group") {
      if (!ParseNumber(value, entry.group)) return Usage(context);
    } else {
      return Usage(context);
    }
  }
  if (context.Environment() == nullptr) return kFailure;
  const HResult result = System::AddUrlCacheEntry(entry, content);
  if (Failed(result)) {
    // std::hex stays set on the stream, so std::dec is put back for later numbers.
    context.err() << "vlmctl ie-cache: the entry cannot be added (hresult 0x" << std::hex
                  << static_cast<std::uint32_t>(result) << std::dec << ")\n";
    return kFailure;
  }
  return 0;
}

int RunList(Context& context, bool json) {
  if (context.Environment() == nullptr) return kFailure;
  nlohmann::json list = nlohmann::json::array();
  for (const System::UrlCacheFolder folder : kFolders) {
    for (const System::UrlCacheEntry& entry : System::ListUrlCacheEntries(folder)) {
      const std::string_view kind = System::CacheEntryTypeName(entry.type);
      // JSON rows are gathered and printed once after both loops, so the output is one array, []
      // when there are no entries.
      if (json) {
        list.push_back(
            {{"kind", kind}, {"url", entry.url}, {"file", entry.file}, {"group", entry.group}});
        continue;
      }
      context.out() << kind << "\t" << entry.url;
      if (!entry.file.empty()) context.out() << "\tfile=" << entry.file;
      if (entry.group != 0) context.out() << "\tgroup=" << entry.group;
      context.out() << "\n";
    }
  }
  if (json) context.out() << list.dump() << "\n";
  return 0;
}

// The flags are read as one decimal number: 5 asks for history (1) and cookies (4), while "0x5" is
// refused because parsing stops at the x.
int RunClear(Context& context, const std::string& flags_text) {
  std::uint32_t flags = 0;
  if (!ParseNumber(flags_text, flags)) return Usage(context);
  if (context.Environment() == nullptr) return kFailure;
  System::ClearIECache(flags);
  return 0;
}

}  // namespace

int RunIeCacheCommand(Context& context, Arguments args) {
  if (!args.empty() && args[0] == "add") return RunAdd(context, args.subspan(1));
  if (args.size() == 1 && args[0] == "list") return RunList(context, false);
  if (args.size() == 2 && args[0] == "list" && args[1] == "--json") return RunList(context, true);
  if (args.size() == 2 && args[0] == "clear") return RunClear(context, args[1]);
  return Usage(context);
}

}  // namespace Zerapet::Vlmctl
