#include "platform/command_line.h"

namespace Zerapet::Platform {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  if (line.empty()) return args;

  // The program: no escapes, only quotes to hold blanks.
  std::size_t pos = 0;
  std::u16string program;
  if (line[0] == u'"') {
    pos = 1;
    while (pos < line.size() && line[pos] != u'"') program.push_back(line[pos++]);
    if (pos < line.size()) ++pos;  // the closing quote
  } else {
    while (pos < line.size() && !IsBlank(line[pos])) program.push_back(line[pos++]);
  }
  args.push_back(std::move(program));

  // The other arguments. `quotes` counts the quotes of the current run: odd
  // while inside a quoted part.
  std::u16string current;
  bool in_argument = false;
  int quotes = 0;
  std::size_t backslashes = 0;
  while (pos < line.size()) {
    const char16_t c = line[pos];
    if (IsBlank(c) && quotes == 0) {
      current.append(backslashes, u'\\');
      backslashes = 0;
      if (in_argument) args.push_back(std::move(current));
      current.clear();
      in_argument = false;
      ++pos;
      continue;
    }
    in_argument = true;
    if (c == u'\\') {
      ++backslashes;
      ++pos;
      continue;
    }
    if (c != u'"') {
      current.append(backslashes, u'\\');
      backslashes = 0;
      current.push_back(c);
      ++pos;
      continue;
    }
    current.append(backslashes / 2, u'\\');
    const bool escaped = backslashes % 2 == 1;
    backslashes = 0;
    ++pos;
    if (escaped) {
      current.push_back(u'"');
      continue;
    }
    // A run of quotes: every third one of a run that began inside a quoted
    // part is a literal quote.
    ++quotes;
    while (pos < line.size() && line[pos] == u'"') {
      if (++quotes == 3) {
        current.push_back(u'"');
        quotes = 0;
      }
      ++pos;
    }
    if (quotes == 2) quotes = 0;
  }
  current.append(backslashes, u'\\');
  if (in_argument) args.push_back(std::move(current));
  return args;
}

}  // namespace Zerapet::Platform
