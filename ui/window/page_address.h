// How the dialog compares page addresses: the remembered address of the
// current page and the target of a navigation are normalised the same way.
#pragma once

#include <string>
#include <string_view>

namespace Zerapet::UI {

// Everything from the last '#' on removed, lower-cased (ASCII), and a file
// path ("/dir/page.html", "C:\dir\page.html") turned into a file URL.
std::string NormalisePageAddress(std::string_view address);

// True when `target` (normalised here) is the page `remembered` (already
// normalised), ignoring a trailing slash on either.
bool IsSamePage(std::string_view remembered, std::string_view target);

// Pages that get window.external: the program's own res: pages and file:
// pages.
bool IsTrustedPageAddress(std::string_view address);

}  // namespace Zerapet::UI
