// Internet Explorer's zone manager over the emulated registry: each zone's
// attributes under ...\Internet Settings\Zones\<zone> (the user's key, else
// the machine's) and the security templates under ...\TemplatePolicies.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/error_codes.h"

namespace Zerapet::System {

// Zone attribute flags (ZAFLAGS_*) this system reads or sets.
namespace zone_flags {
inline constexpr std::uint32_t kRequireVerification = 0x4;  // only https sites may be added
inline constexpr std::uint32_t kNoCache = 0x40000;
}  // namespace zone_flags

// The template values of the security levels (URLTEMPLATE_*).
namespace url_template {
inline constexpr std::uint32_t kCustom = 0x00000;
inline constexpr std::uint32_t kLow = 0x10000;
inline constexpr std::uint32_t kMediumLow = 0x10500;
inline constexpr std::uint32_t kMedium = 0x11000;
inline constexpr std::uint32_t kMediumHigh = 0x11500;
inline constexpr std::uint32_t kHigh = 0x12000;
}  // namespace url_template

// The part of the zone-attributes record this system uses.
struct ZoneAttributes {
  std::uint32_t current_level = 0;      // a template value, 0 for a custom level
  std::uint32_t recommended_level = 0;  // the level "Default level" restores
  std::uint32_t min_level = 0;
  std::uint32_t flags = 0;  // ZAFLAGS_*
};

// The zone's values: each from the user's zone key, else from the machine's,
// else 0. E_INVALIDARG when neither the user nor the machine has the zone;
// E_FAIL when there is no environment root.
HResult GetZoneAttributes(std::uint32_t zone, ZoneAttributes& out);

// Writes the zone's levels and flags into the user's key, as Windows does.
HResult SetZoneAttributes(std::uint32_t zone, const ZoneAttributes& attributes);

// Copies every URL-action value of the template (Low, MedLow, Medium,
// MedHigh, High) into the user's zone key. E_INVALIDARG for a value that
// names no template (a custom level among them); the Windows error as an
// HRESULT when the template is not installed (Internet Explorer 6 has no
// medium-high template).
HResult CopyTemplatePoliciesToZone(std::uint32_t template_level, std::uint32_t zone);

// The name of the template's key ("MedHigh"); empty for no template.
std::u16string_view TemplatePolicyName(std::uint32_t template_level);

}  // namespace Zerapet::System
