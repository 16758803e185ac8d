// vlmctl reg query: keys and values as reg.exe lists them, with its filters.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/utf.h"
#include "tools/vlmctl/reg_command_support.h"

namespace Zerapet::Vlmctl::reg {

using Platform::RegistryKey;
using Platform::RegistryValue;
using Platform::RegType;
namespace reg_access = Platform::reg_access;

namespace {

// Answers one registry query: it turns the switches into filters, opens the starting key and takes
// one of three ways, a filtered search with a match count, a single value, or a listing of the
// key. Search and listing both go through Walk, which hands keys and subkey names to a pair of
// callbacks, so the output follows the order of the walk. RunQuery checks the arguments and makes
// one Query for one Run, which must fill types_, value_name_ and pattern_ before the other methods
// read them.
class Query {
 public:
  Query(Context& context, Platform::Registry& registry, const Switches& switches)
      : context_(context), registry_(registry), switches_(switches) {}

  int Run(const KeyPath& path) {
    // The list is checked name by name: REG_SZ,REG_DWORD takes two turns, and one unknown name
    // refuses the command before the key is opened.
    if (const std::string* types = switches_.Value("t")) {
      std::string_view rest = *types;
      while (true) {
        const std::size_t comma = rest.find(',');
        const std::optional<RegType> type = TypeFromName(rest.substr(0, comma));
        if (!type) return InvalidSyntax(context_, "query");
        types_.insert(*type);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
      }
    }
    if (const std::string* name = switches_.Value("v")) value_name_ = Utf8ToUtf16(*name);
    // An empty name is the key's default value, whereas no name at all (nullopt) means no filter
    // on names, so the two must stay apart.
    if (switches_.Has("ve")) value_name_ = std::u16string();
    if (const std::string* pattern = switches_.Value("f")) pattern_ = Utf8ToUtf16(*pattern);

    RegistryKey key;
    const Win32Error opened =
        registry_.OpenKey(path.root, path.subkey, reg_access::kRead | switches_.view, key);
    if (opened != Win32Error::kSuccess) return ReportError(context_, opened);

    const bool recurse = switches_.Has("s");
    // /v together with /f also goes to Search, where ValueWanted asks for both the name and the
    // pattern. Only a name without /s and /f is a direct lookup.
    if (pattern_ || (recurse && value_name_)) return Search(std::move(key), path.display);
    if (value_name_) return ShowOneValue(key, path.display);
    context_.out() << "\n";
    return ShowKey(std::move(key), path.display, recurse) ? kExitSuccess : kExitFailure;
  }

 private:
  bool TypeWanted(RegType type) const { return types_.empty() || types_.count(type) != 0; }

  // /f: wildcards '*' and '?', a substring unless /e, without regard to
  // case unless /c.
  bool Matches(std::u16string_view text) const {
    // pattern_ must be set, so callers test it first. Without /c and /e, Foo becomes *foo* and
    // finds MyFoobar.
    std::u16string pattern = *pattern_;
    std::u16string subject(text);
    if (!switches_.Has("c")) {
      pattern = LowerAscii(pattern);
      subject = LowerAscii(subject);
    }
    if (!switches_.Has("e")) pattern = u"*" + pattern + u"*";
    return WildcardMatch(pattern, subject);
  }

  // Goes back only to the last star noted: on a mismatch that star takes one more character and
  // matching restarts behind it. For *ab against aab, the first a matches, b fails on the second
  // a, resume moves from 0 to 1, and ab then matches to the end.
  static bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
    std::size_t p = 0, t = 0, star = std::u16string_view::npos, resume = 0;
    while (t < text.size()) {
      if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
        ++p;
        ++t;
      } else if (p < pattern.size() && pattern[p] == u'*') {
        star = p++;
        resume = t;
      } else if (star != std::u16string_view::npos) {
        p = star + 1;
        t = ++resume;
      } else {
        return false;
      }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
  }

  // /k and /d narrow a search: with neither, key names, value names and data are all searched; /k
  // alone leaves key names, /d alone leaves data, and both together leave key names and data but
  // no value names.
  bool SearchKeyNames() const { return switches_.Has("k") || !switches_.Has("d"); }
  bool SearchValueNames() const { return !switches_.Has("k") && !switches_.Has("d"); }
  bool SearchData() const { return switches_.Has("d") || !switches_.Has("k"); }

  bool ValueWanted(std::u16string_view name, const RegistryValue& value) const {
    if (!TypeWanted(value.type)) return false;
    if (value_name_ && LowerAscii(name) != LowerAscii(*value_name_)) return false;
    if (!pattern_) return true;
    return (SearchValueNames() && Matches(name)) ||
           (SearchData() && Matches(Utf8ToUtf16(DisplayData(value))));
  }

  std::vector<std::u16string> SubkeyNames(const RegistryKey& key) const {
    std::vector<std::u16string> names;
    for (std::uint32_t index = 0;; ++index) {
      std::u16string name;
      if (key.EnumKey(index, name) != Win32Error::kSuccess) break;
      names.push_back(std::move(name));
    }
    return names;
  }

  // The value lines of a key that pass the filters.
  std::string ValueLines(const RegistryKey& key, std::size_t& count) const {
    // count is added to and not reset, so one counter can total the matches over a whole walk.
    std::string lines;
    for (std::uint32_t index = 0;; ++index) {
      std::u16string name;
      RegistryValue value;
      if (key.EnumValue(index, name, &value) != Win32Error::kSuccess) break;
      if (!ValueWanted(name, value)) continue;
      lines += ValueLine(name, value);
      ++count;
    }
    return lines;
  }

  // Visits `top` and, with `recurse`, every key below it, depth first in
  // enumeration order: `on_key` when a key is reached, `on_subkey` for each
  // of its subkeys before that one is entered. The walk keeps its own stack:
  // how deep a tree goes is the data's choice, not the program stack's.
  template <typename OnKey, typename OnSubkey>
  void Walk(RegistryKey top, const std::string& top_path, bool recurse, OnKey on_key,
            OnSubkey on_subkey) {
    struct Frame {
      RegistryKey key;
      std::string path;
      std::vector<std::u16string> names;
      std::size_t next = 0;
    };
    on_key(top, top_path);
    std::vector<Frame> stack;
    // The names are read before the key is moved into its frame; after the move top must not be
    // used.
    std::vector<std::u16string> names = SubkeyNames(top);
    stack.push_back({std::move(top), top_path, std::move(names)});
    while (!stack.empty()) {
      // The push_back below may move the frames, so this reference is good only until then and is
      // taken anew on each turn.
      Frame& frame = stack.back();
      if (frame.next == frame.names.size()) {
        stack.pop_back();
        continue;
      }
      const std::u16string& name = frame.names[frame.next++];
      std::string child_path = frame.path + "\\" + Utf16ToUtf8(name);
      on_subkey(name, child_path);
      // Without recurse no child is opened, so the stack keeps its single frame and the loop just
      // runs through the top key's subkeys.
      if (!recurse) continue;
      RegistryKey child;
      if (registry_.OpenKey(frame.key, name, reg_access::kRead | switches_.view, child) !=
          Win32Error::kSuccess) {
        // A child that cannot be opened is passed over with its subtree; its siblings still
        // follow.
        continue;
      }
      on_key(child, child_path);
      names = SubkeyNames(child);
      stack.push_back({std::move(child), std::move(child_path), std::move(names)});
    }
  }

  // Each key's block: its path, its values and a blank line; then either its
  // subkeys' paths or, with /s, their blocks.
  bool ShowKey(RegistryKey key, const std::string& path, bool recurse) {
    Walk(
        std::move(key), path, recurse,
        [this](const RegistryKey& shown, const std::string& shown_path) {
          std::size_t count = 0;
          context_.out() << shown_path << "\n" << ValueLines(shown, count) << "\n";
        },
        [this, recurse](const std::u16string& /*name*/, const std::string& child_path) {
          if (!recurse) context_.out() << child_path << "\n";
        });
    return true;
  }

  // The value name as stored (names match without regard to case).
  static std::u16string StoredName(const RegistryKey& key, const std::u16string& name) {
    for (std::uint32_t index = 0;; ++index) {
      std::u16string stored;
      if (key.EnumValue(index, stored) != Win32Error::kSuccess) return name;
      if (LowerAscii(stored) == LowerAscii(name)) return stored;
    }
  }

  int ShowOneValue(const RegistryKey& key, const std::string& path) {
    RegistryValue value;
    const Win32Error result = key.GetValue(*value_name_, value);
    std::string line;
    if (result == Win32Error::kSuccess) {
      // A value of a type that /t did not ask for leaves line empty and is reported as not found
      // below.
      if (TypeWanted(value.type)) line = ValueLine(StoredName(key, *value_name_), value);
    } else if (value_name_->empty() && result == Win32Error::kFileNotFound) {
      // reg.exe shows a missing default value rather than failing.
      line = "    (Default)    REG_SZ    (value not set)\n";
    } else {
      return ReportError(context_, result);
    }
    if (line.empty()) return ReportError(context_, Win32Error::kFileNotFound);
    context_.out() << "\n" << path << "\n" << line << "\n";
    return kExitSuccess;
  }

  // /f, or /s with /v or /ve: only what matches, then the count.
  int Search(RegistryKey key, const std::string& path) {
    context_.out() << "\n";
    std::size_t count = 0;
    SearchKey(std::move(key), path, count);
    context_.out() << "End of search: " << count << " match(es) found.\n";
    return count > 0 ? kExitSuccess : kExitFailure;
  }

  // Both callbacks add to the same count. The starting key's own name is not tried, as Walk passes
  // only subkeys to the second callback. A subkey whose name and values both match is printed
  // twice with /s, first as a bare path and then as the heading of its values.
  void SearchKey(RegistryKey key, const std::string& path, std::size_t& count) {
    Walk(
        std::move(key), path, switches_.Has("s"),
        [this, &count](const RegistryKey& searched, const std::string& searched_path) {
          const std::string lines = ValueLines(searched, count);
          if (!lines.empty()) context_.out() << searched_path << "\n" << lines << "\n";
        },
        [this, &count](const std::u16string& name, const std::string& child_path) {
          if (pattern_ && SearchKeyNames() && Matches(name)) {
            context_.out() << child_path << "\n";
            ++count;
          }
        });
  }

  // Held by reference: the caller's objects must outlive the Query, as they do for the temporary
  // in RunQuery.
  Context& context_;
  Platform::Registry& registry_;
  const Switches& switches_;
  std::set<RegType> types_;
  std::optional<std::u16string> value_name_;
  std::optional<std::u16string> pattern_;
};

}  // namespace

int RunQuery(Context& context, Arguments args) {
  const auto switches =
      ParseSwitches(args, {{"v", "f", "t", "se"}, {"ve", "s", "k", "d", "c", "e"}});
  if (!switches || switches->positional.size() != 1 ||
      (switches->Has("v") && switches->Has("ve"))) {
    return InvalidSyntax(context, "query");
  }
  const std::optional<KeyPath> path = ParseKeyPath(switches->positional[0]);
  if (!path) return InvalidKey(context, "query");
  Platform::EnvironmentRoot* environment = context.Environment();
  if (environment == nullptr) return kExitFailure;
  return Query(context, environment->registry(), *switches).Run(*path);
}

}  // namespace Zerapet::Vlmctl::reg
