// The text rules of installer entries: the file name a download is stored
// under, the installer's command line with its "%1", and the digest texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Zerapet::Assistant {

// The name a download of `address` is stored under in the download folder:
// the text after the last "/". Nothing when that name would not stay one
// plain file name in the folder: empty, "." or "..", longer than 255
// characters, holding a control character or one of \ / : * ? " < > |, or
// ending in a dot or a blank (Windows drops those, naming another file).
std::optional<std::u16string> DownloadFileName(std::string_view address);

// The command line of an installer: the first "%1" enclosed in double-quote
// characters is replaced together with those two characters by
// `quoted_file`; without one, the first "%1"; without any "%1" the command
// stays as it is.
std::u16string InstallerCommandLine(std::u16string_view command, std::u16string_view quoted_file);

// True when `text` is empty (no digest asked) or exactly `digits`
// hexadecimal digits of either case.
bool IsDigestText(std::string_view text, std::size_t digits);

}  // namespace Zerapet::Assistant
