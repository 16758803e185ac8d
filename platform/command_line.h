// Splits a Windows command line into its arguments as CommandLineToArgvW
// does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Zerapet::Platform {

// The first argument (the program) ends at the next blank or tab, or, when
// it starts with a double quote, at the next double quote; backslashes in it
// are plain characters. In the other arguments, blanks and tabs outside
// quotes separate; 2n backslashes before a quote give n backslashes and the
// quote opens or closes a quoted part; 2n+1 backslashes before a quote give n
// backslashes and a literal quote; other backslashes are plain; within a
// quoted part, a quote doubled by the next one gives a literal quote. An
// unbalanced quote runs to the end. An empty line gives no arguments.
std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view line);

}  // namespace Zerapet::Platform
