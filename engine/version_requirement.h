// The "version" attribute of file and control entries: an optional
// comparison ("<", "<=", "=", ">", ">=") and a version of up to four parts,
// tested against a file's fixed version.
#pragma once

#include <cstdint>
#include <string_view>

namespace Zerapet::Assistant {

enum class VersionComparison { kLess, kLessOrEqual, kEqual, kGreater, kGreaterOrEqual };

// A version as a version resource holds it: major << 16 | minor, then
// build << 16 | revision.
struct FileVersionNumber {
  std::uint32_t high = 0;
  std::uint32_t low = 0;
  friend bool operator==(const FileVersionNumber&, const FileVersionNumber&) = default;
};

struct VersionRequirement {
  VersionComparison comparison = VersionComparison::kEqual;
  FileVersionNumber version;
  friend bool operator==(const VersionRequirement&, const VersionRequirement&) = default;
};

// Reads any text. A first character that is not a digit selects the
// comparison together with the one after it ("<=", ">="; any unknown
// character means equal); everything up to the first digit is skipped. The
// rest is split at "." into up to four decimal parts, each read like a
// decimal attribute and cut to 16 bits; missing parts are 0, and a text
// without any digit is 0.0.0.0.
VersionRequirement ParseVersionRequirement(std::string_view text);

// Whether `actual` meets the requirement written in `requirement`
// (high halves compared first, then low halves, both unsigned).
bool CompareVersionRequirement(FileVersionNumber actual, std::string_view requirement);

}  // namespace Zerapet::Assistant
