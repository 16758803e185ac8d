/*
 * Converts the binary Connections value to and from a ConnectionSettings, and decides from such a
 * record how one request goes out. Parsing and serializing walk the same fields in the same order,
 * so a change to one needs the same change in the other. ChooseProxy ties the text helpers
 * together: it checks the bypass list, looks up the server for the scheme, and then lets a
 * configuration script take precedence over that server. No function here touches the registry or
 * keeps state between calls.
 */
#include "probes/connection_settings.h"

#include <algorithm>
#include <cctype>

namespace Zerapet::System {
namespace {

// Version, counter, flags and the three lengths.
constexpr std::size_t kFixedFieldsSize = std::size_t{6} * 4;
// What Windows writes after the texts when nothing was ever detected.
constexpr std::size_t kDefaultTailSize = 32;

class BlobReader {
 public:
  explicit BlobReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ReadUint32(std::uint32_t& out) {
    // offset_ never passes the end of bytes_, so this subtraction cannot wrap.
    if (bytes_.size() - offset_ < 4) return false;
    // Joining the bytes by shifts gives the same number on any host byte order and needs no
    // alignment: 46 00 00 00 reads as 0x46.
    out = static_cast<std::uint32_t>(bytes_[offset_]) |
          static_cast<std::uint32_t>(bytes_[offset_ + 1]) << 8 |
          static_cast<std::uint32_t>(bytes_[offset_ + 2]) << 16 |
          static_cast<std::uint32_t>(bytes_[offset_ + 3]) << 24;
    offset_ += 4;
    return true;
  }

  // A 32-bit length, then that many bytes.
  bool ReadText(std::string& out) {
    std::uint32_t length = 0;
    // The length is compared with what remains instead of being added to offset_, so a damaged
    // length such as 0xFFFFFFFF is refused without any overflow.
    if (!ReadUint32(length) || length > bytes_.size() - offset_) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + offset_), length);
    offset_ += length;
    return true;
  }

  std::vector<std::uint8_t> Rest() const {
    return {bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), bytes_.end()};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

void AppendUint32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendText(std::vector<std::uint8_t>& out, std::string_view text) {
  AppendUint32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// tolower is undefined for negative values other than EOF, which a plain char above 0x7F can be,
// hence the cast to unsigned char.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Calls `each` with every non-empty entry of a list separated by any of
// `separators`.
template <typename Each>
void ForEachEntry(std::string_view list, std::string_view separators, Each each) {
  while (!list.empty()) {
    const std::size_t end = list.find_first_of(separators);
    const std::string_view entry = Trim(list.substr(0, end));
    // The callback returns true to end the walk early. Empty entries never reach it, so "a;;b"
    // yields "a" and then "b".
    if (!entry.empty() && each(entry)) return;
    if (end == std::string_view::npos) return;
    list.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<ConnectionSettings> ParseConnectionSettings(std::span<const std::uint8_t> blob) {
  if (blob.size() < kFixedFieldsSize) return std::nullopt;
  BlobReader reader(blob);
  ConnectionSettings settings;
  if (!reader.ReadUint32(settings.version) || !reader.ReadUint32(settings.counter) ||
      !reader.ReadUint32(settings.flags) || !reader.ReadText(settings.proxy_server) ||
      !reader.ReadText(settings.proxy_bypass) || !reader.ReadText(settings.auto_config_url)) {
    return std::nullopt;
  }
  settings.tail = reader.Rest();
  return settings;
}

std::vector<std::uint8_t> SerializeConnectionSettings(const ConnectionSettings& settings) {
  std::vector<std::uint8_t> out;
  AppendUint32(out, settings.version);
  AppendUint32(out, settings.counter);
  AppendUint32(out, settings.flags);
  AppendText(out, settings.proxy_server);
  AppendText(out, settings.proxy_bypass);
  AppendText(out, settings.auto_config_url);
  if (settings.tail.empty()) {
    out.resize(out.size() + kDefaultTailSize, 0);
  } else {
    out.insert(out.end(), settings.tail.begin(), settings.tail.end());
  }
  return out;
}

std::string ProxyForScheme(std::string_view proxy_server, std::string_view scheme) {
  std::string found;
  std::string fallback;
  ForEachEntry(proxy_server, ";", [&](std::string_view entry) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // The first bare entry is only remembered, because an entry naming the scheme wins even when
      // it comes later: "p:80;http=q:81" gives q:81 for http and p:80 for ftp.
      if (fallback.empty()) fallback = std::string(entry);
      return false;
    }
    if (EqualsIgnoringCase(Trim(entry.substr(0, equals)), scheme)) {
      found = std::string(Trim(entry.substr(equals + 1)));
      return true;
    }
    return false;
  });
  // An entry such as "http=" ends the search with an empty server, so a bare entry seen before it
  // is used instead.
  return found.empty() ? fallback : found;
}

bool WildcardMatch(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtracking point: the last '*' seen.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last '*' takes one more character and matching resumes behind it. For
      // "*.b" against "a.b.b", the first ".b" uses up the pattern too early, so the star grows
      // until the final ".b" fits. Earlier stars need no second try, as they already took the
      // shortest text that works.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool BypassesProxy(std::string_view proxy_bypass, std::string_view scheme, std::string_view host,
                   std::uint16_t port) {
  const std::string host_and_port = std::string(host) + ":" + std::to_string(port);
  bool bypass = false;
  ForEachEntry(proxy_bypass, "; \t", [&](std::string_view entry) {
    if (EqualsIgnoringCase(entry, "<local>")) {
      // The colon test keeps IPv6 literals out: "intranet" is local, while "::1" has no dot but is
      // not. When the host is not local, the walk goes on to the later entries.
      bypass = host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos;
      return bypass;
    }
    const std::size_t separator = entry.find("://");
    if (separator != std::string_view::npos) {
      if (!WildcardMatch(entry.substr(0, separator), scheme)) return false;
      // entry is the callback's own copy of the view, so cutting off the prefix leaves the list
      // itself as it was.
      entry.remove_prefix(separator + 3);
    }
    // Trying both forms lets "h" cover every port of the host, while "h:8080" covers that port
    // alone.
    bypass = WildcardMatch(entry, host) || WildcardMatch(entry, host_and_port);
    return bypass;
  });
  return bypass;
}

ProxyChoice ChooseProxy(const ConnectionSettings& settings, std::string_view scheme,
                        std::string_view host, std::uint16_t port) {
  ProxyChoice choice;
  std::string fixed;
  // This runs before the script is considered, because a script result carries the fixed proxy
  // too. For a bypassed host that fall-back stays empty.
  if ((settings.flags & proxy_type::kProxy) != 0 &&
      !BypassesProxy(settings.proxy_bypass, scheme, host, port)) {
    fixed = ProxyForScheme(settings.proxy_server, scheme);
  }
  if ((settings.flags & proxy_type::kAutoProxyUrl) != 0 && !settings.auto_config_url.empty()) {
    choice.kind = ProxyChoice::Kind::kScript;
    choice.script_url = settings.auto_config_url;
    choice.proxy = std::move(fixed);
  } else if (!fixed.empty()) {
    choice.kind = ProxyChoice::Kind::kProxy;
    choice.proxy = std::move(fixed);
  }
  return choice;
}

}  // namespace Zerapet::System
