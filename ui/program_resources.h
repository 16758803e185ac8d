// The program's own resources (the page, its style sheet, scripts, pictures
// and certificates), compiled into the program and found by type and name
// as the res: scheme asks for them.
#pragma once

#include <optional>
#include <string_view>

namespace Zerapet::UI {

// Resource types. The page itself is an HTML resource named by its number.
inline constexpr std::string_view kHtmlResourceType = "HTML";
inline constexpr std::string_view kPageResourceName = "129";
inline constexpr std::string_view kIconResourceType = "ICON";
inline constexpr std::string_view kIconResourceName = "133";

// The bytes of the resource, or nothing. Types and names are matched without
// regard to ASCII letter case ("css"/"css.css" finds "CSS"/"CSS.CSS").
std::optional<std::string_view> FindProgramResource(std::string_view type, std::string_view name);

}  // namespace Zerapet::UI
