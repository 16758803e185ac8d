// Reading .reg files into a list of operations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf.h"
#include "common/utf16_bytes.h"
#include "platform/code_page.h"
#include "platform/registry/reg_file.h"

namespace Zerapet::Platform {
namespace {

constexpr std::u16string_view kVersion5Header = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kRegedit4Header = u"REGEDIT4";

// A failure while parsing: the line and what is wrong.
struct ParseFailure {
  std::uint32_t line;
  std::string message;
};

// Carriage returns are not blanks here; FirstLine and SplitLines take them off the line ends.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimLeft(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::u16string_view TrimRight(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string_view Trim(std::u16string_view text) { return TrimRight(TrimLeft(text)); }

// Answers 0-15 for a hexadecimal digit, -1 otherwise.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Folds only the ASCII capitals of `text`, which is enough for the keywords of value data.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = text[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (a != prefix[i]) return false;  // `prefix` is lower case
  }
  return true;
}

// 1 to 8 hexadecimal digits, the whole of `text`.
std::optional<std::uint32_t> ParseHex32(std::u16string_view text) {
  // Eight digits of four bits fill the 32-bit result exactly, so the shift below never loses a set
  // bit. "1f" gives 1 * 16 + 15 = 31.
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char16_t c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// ---------------------------------------------------------------------------
// Decoding the file into lines

struct DecodedText {
  std::u16string text;
  RegFileFormat format = RegFileFormat::kVersion5;
};

// Text without a line feed is taken whole, as substr accepts npos for the length. Blanks after the
// header are dropped, blanks before it are not.
std::u16string_view FirstLine(std::u16string_view text) {
  const std::size_t end = text.find(u'\n');
  std::u16string_view line = text.substr(0, end);
  if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
  return TrimRight(line);
}

// Picks the encoding first, from the mark or else from the header, and then reads the format from
// the header of the converted text. Answers nothing on success.
std::optional<ParseFailure> Decode(std::string_view bytes, std::uint32_t ansi_code_page,
                                   DecodedText& out) {
  // Plain char may be signed, where the byte 0xFF reads as -1 and would never equal 0xFF, hence
  // the casts.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    out.text = Utf16FromLeBytesWhole(bytes.substr(2));
    // An odd byte at the end cannot be half of a character; it is dropped
    // as regedit drops it.
  } else if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
             static_cast<unsigned char>(bytes[1]) == 0xBB &&
             static_cast<unsigned char>(bytes[2]) == 0xBF) {
    out.text = Utf8ToUtf16(bytes.substr(3));
  } else {
    // No mark: the header tells. Both headers are plain ASCII, so the first
    // line reads the same in UTF-8 and in any ANSI code page.
    const std::u16string ascii_view = Utf8ToUtf16(bytes.substr(0, bytes.find('\n')));
    if (FirstLine(ascii_view) == kRegedit4Header) {
      out.text = CodePageToUtf16(bytes, ansi_code_page);
    } else {
      out.text = Utf8ToUtf16(bytes);
    }
  }
  // The format follows the header and not the encoding, so a UTF-16 file headed REGEDIT4 still
  // counts as REGEDIT4 when its hex data is read. The comparison is exact, case included.
  const std::u16string_view header = FirstLine(out.text);
  if (header == kVersion5Header) {
    out.format = RegFileFormat::kVersion5;
  } else if (header == kRegedit4Header) {
    out.format = RegFileFormat::kRegedit4;
  } else {
    return ParseFailure{1, "not a registration file: the first line must be \"" +
                               Utf16ToUtf8(kVersion5Header) + "\" or \"" +
                               Utf16ToUtf8(kRegedit4Header) + "\""};
  }
  return std::nullopt;
}

// Lines without their CR LF / LF ends, numbered from 1.
std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  // The test is <= so that text ending in a line feed still yields its last, empty line: "a\n"
  // gives "a" and "". Empty text gives one empty line.
  while (start <= text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

// ---------------------------------------------------------------------------
// The parser proper

class Parser {
 public:
  // The lines are views into the decoded text, which must outlive the parser.
  Parser(std::vector<std::u16string_view> lines, RegFileFormat format, std::uint32_t ansi_code_page)
      : lines_(std::move(lines)), format_(format), ansi_code_page_(ansi_code_page) {}

  std::optional<ParseFailure> Run(std::vector<RegFileOperation>& operations) {
    // Line 1 is the header, already checked.
    for (index_ = 1; index_ < lines_.size(); ++index_) {
      const std::u16string_view line = Trim(lines_[index_]);
      // Past this point the line has at least one character and no blanks at its ends, which lets
      // the line parsers call front() without a test.
      if (line.empty() || line.front() == u';') continue;
      std::optional<ParseFailure> failure;
      if (line.front() == u'[') {
        failure = ParseKeyLine(line, operations);
      } else if (line.front() == u'"' || line.front() == u'@') {
        failure = ParseValueLine(line, operations);
      } else {
        failure = Fail("expected a key in brackets, a value, a comment or a blank line");
      }
      // The first failure ends the run. Operations already collected stay in the vector, and
      // ParseRegFile does not hand them on.
      if (failure) return failure;
    }
    return std::nullopt;
  }

 private:
  std::uint32_t LineNumber() const { return static_cast<std::uint32_t>(index_ + 1); }
  ParseFailure Fail(std::string message) const { return {LineNumber(), std::move(message)}; }

  // Comment lines count as content here; only lines empty after trimming are blank.
  bool OnlyBlankLinesAfter(std::size_t index) const {
    for (std::size_t i = index + 1; i < lines_.size(); ++i) {
      if (!Trim(lines_[i]).empty()) return false;
    }
    return true;
  }

  std::optional<ParseFailure> ParseKeyLine(std::u16string_view line,
                                           std::vector<RegFileOperation>& operations) {
    // The name runs to the last ']': key names may themselves hold brackets.
    const std::size_t close = line.rfind(u']');
    if (close == std::u16string_view::npos || close == 0) {
      return Fail("a key line must end with ']'");
    }
    const std::u16string_view after = TrimLeft(line.substr(close + 1));
    if (!after.empty() && after.front() != u';') return Fail("unexpected text after ']'");
    // Cuts the outer brackets only: "[HKEY_LOCAL_MACHINE\A[1]]" leaves "HKEY_LOCAL_MACHINE\A[1]".
    std::u16string_view path = line.substr(1, close - 1);
    RegFileOperation operation;
    operation.kind = RegFileOperation::Kind::kCreateKey;
    if (!path.empty() && path.front() == u'-') {
      operation.kind = RegFileOperation::Kind::kDeleteKey;
      path.remove_prefix(1);
    }
    // With no backslash the separator is npos, the whole path is the root name and the subkey
    // stays empty.
    const std::size_t separator = path.find(u'\\');
    const std::u16string_view root_name = path.substr(0, separator);
    if (!ParseRegistryRoot(root_name, operation.root)) {
      return Fail("unknown root key \"" + Utf16ToUtf8(root_name) + "\"");
    }
    std::u16string_view subkey =
        separator == std::u16string_view::npos ? std::u16string_view() : path.substr(separator + 1);
    while (!subkey.empty() && subkey.back() == u'\\') subkey.remove_suffix(1);
    // Trailing backslashes are already gone, so "A\" is accepted as "A", while a leading or
    // doubled backslash inside the path would name an empty key and is refused.
    if (subkey.find(u"\\\\") != std::u16string_view::npos ||
        (!subkey.empty() && subkey.front() == u'\\')) {
      return Fail("empty key name in \"" + Utf16ToUtf8(path) + "\"");
    }
    if (operation.kind == RegFileOperation::Kind::kDeleteKey && subkey.empty()) {
      return Fail("a root key cannot be deleted");
    }
    operation.subkey = std::u16string(subkey);
    operation.line = LineNumber();
    // A delete line leaves no key to put values in, so a value line right after it fails until the
    // next key line that creates one.
    have_key_ = operation.kind == RegFileOperation::Kind::kCreateKey;
    if (have_key_) {
      current_root_ = operation.root;
      current_subkey_ = operation.subkey;
    }
    operations.push_back(std::move(operation));
    return std::nullopt;
  }

  // A quoted string starting at text[0] == '"': \\ and \" are escapes, any
  // other backslash stands for itself. Answers the characters consumed.
  std::optional<std::size_t> ParseQuoted(std::u16string_view text, std::u16string& out) const {
    // Starts behind the opening quote and appends to `out`. The six characters "a\\b", quotes
    // included, give a\b and the answer 6. Without a closing quote nothing is answered, though
    // `out` may already hold text.
    for (std::size_t i = 1; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c == u'"') return i + 1;
      // The bound is tested before looking ahead, so a backslash at the very end stands for itself
      // and the string then counts as unclosed.
      if (c == u'\\' && i + 1 < text.size() && (text[i + 1] == u'\\' || text[i + 1] == u'"')) {
        out.push_back(text[++i]);
      } else {
        out.push_back(c);
      }
    }
    return std::nullopt;
  }

  static bool OnlyCommentLeft(std::u16string_view rest) {
    rest = TrimLeft(rest);
    return rest.empty() || rest.front() == u';';
  }

  std::optional<ParseFailure> ParseValueLine(std::u16string_view line,
                                             std::vector<RegFileOperation>& operations) {
    if (!have_key_) return Fail("a value must follow a key line");
    RegFileOperation operation;
    // Taken before the data is parsed, so a value wrapped over several lines carries the number of
    // its first line.
    operation.line = LineNumber();
    operation.root = current_root_;
    // Each operation holds its own copy of the key, so it can be rewritten or applied without
    // looking back at the key line.
    operation.subkey = current_subkey_;
    std::u16string_view rest;
    if (line.front() == u'@') {
      // The name stays empty, which stands for the default value.
      rest = line.substr(1);
    } else {
      const std::optional<std::size_t> used = ParseQuoted(line, operation.value_name);
      if (!used) return Fail("the value name has no closing quote");
      rest = line.substr(*used);
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest.front() != u'=') return Fail("expected '=' after the value name");
    rest = TrimLeft(rest.substr(1));

    // The dash must stand alone: "-5" fails this test and ends up as unrecognised data.
    if (!rest.empty() && rest.front() == u'-' && OnlyCommentLeft(rest.substr(1))) {
      operation.kind = RegFileOperation::Kind::kDeleteValue;
      operations.push_back(std::move(operation));
      return std::nullopt;
    }
    operation.kind = RegFileOperation::Kind::kSetValue;
    std::optional<ParseFailure> failure;
    if (!rest.empty() && rest.front() == u'"') {
      failure = ParseStringData(rest, operation.value);
    } else if (StartsWithNoCase(rest, u"dword:")) {
      failure = ParseDwordData(rest.substr(6), operation.value);
    } else if (StartsWithNoCase(rest, u"hex")) {
      failure = ParseHexData(rest.substr(3), operation.value);
    } else {
      failure = Fail("unrecognised value data: expected \"text\", dword:, hex:, hex(N): or -");
    }
    if (failure) return failure;
    operations.push_back(std::move(operation));
    return std::nullopt;
  }

  std::optional<ParseFailure> ParseStringData(std::u16string_view rest, RegistryValue& value) {
    std::u16string text;
    const std::optional<std::size_t> used = ParseQuoted(rest, text);
    if (!used) return Fail("the string has no closing quote");
    if (!OnlyCommentLeft(rest.substr(*used))) return Fail("unexpected text after the string");
    value.type = RegType::kSz;
    value.data = Utf16LeBytes(text);
    return std::nullopt;
  }

  std::optional<ParseFailure> ParseDwordData(std::u16string_view rest, RegistryValue& value) {
    // Neither digits nor blanks contain ';', so the first one starts a comment.
    const std::size_t comment = rest.find(u';');
    const std::u16string_view digits = Trim(rest.substr(0, comment));
    const std::optional<std::uint32_t> number = ParseHex32(digits);
    if (!number) return Fail("dword: needs 1 to 8 hexadecimal digits");
    value.type = RegType::kDword;
    // Stores the lowest byte first: dword:00000102 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
      value.data.push_back(static_cast<std::uint8_t>((*number >> shift) & 0xFFu));
    }
    return std::nullopt;
  }

  // `rest` follows "hex": either ":" (REG_BINARY) or "(N):".
  std::optional<ParseFailure> ParseHexData(std::u16string_view rest, RegistryValue& value) {
    std::uint32_t type = static_cast<std::uint32_t>(RegType::kBinary);
    if (!rest.empty() && rest.front() == u'(') {
      const std::size_t close = rest.find(u')');
      if (close == std::u16string_view::npos) return Fail("hex( has no closing ')'");
      // The type is hexadecimal as well: hex(b) is type 11. Blanks inside the parentheses are
      // refused.
      const std::optional<std::uint32_t> number = ParseHex32(rest.substr(1, close - 1));
      if (!number) return Fail("the type in hex(N) needs 1 to 8 hexadecimal digits");
      // No list of known types is consulted, so an unusual number is kept as the type of the
      // value.
      type = *number;
      rest = rest.substr(close + 1);
    }
    if (rest.empty() || rest.front() != u':') return Fail("expected ':' after hex");
    rest = rest.substr(1);

    // Join the continuation lines: a line whose data ends with '\' goes on
    // with the next one (indented by convention).
    const std::uint32_t first_line = LineNumber();
    std::u16string joined;
    while (true) {
      std::u16string_view piece = rest.substr(0, rest.find(u';'));
      piece = TrimRight(piece);
      const bool continues = !piece.empty() && piece.back() == u'\\';
      if (continues) piece.remove_suffix(1);
      joined.append(piece);
      // An empty line between continuation lines has no backslash and so ends the value here.
      if (!continues) break;
      // Only blank lines left: the file was cut short inside the value.
      if (OnlyBlankLinesAfter(index_)) {
        return Fail("the hex data goes on past the end of the file");
      }
      // Stays within the lines, because the test above found a line with content further down.
      ++index_;
      rest = TrimLeft(lines_[index_]);
    }

    std::vector<std::uint8_t> bytes;
    std::u16string_view list = Trim(joined);
    // An empty list is valid: "hex:" alone gives a value with no bytes.
    while (!list.empty()) {
      const std::size_t comma = list.find(u',');
      const std::u16string_view item = Trim(list.substr(0, comma));
      // A single digit is accepted, so "a" is 0x0A. An empty item, as in "01,,02", has no digits
      // and is a bad byte.
      const std::optional<std::uint32_t> byte = item.size() <= 2 ? ParseHex32(item) : std::nullopt;
      if (!byte) {
        return ParseFailure{first_line, "bad byte \"" + Utf16ToUtf8(item) +
                                            "\" in hex data: expected two hexadecimal digits"};
      }
      bytes.push_back(static_cast<std::uint8_t>(*byte));
      if (comma == std::u16string_view::npos) break;
      list = TrimLeft(list.substr(comma + 1));  // a trailing comma is allowed
    }

    value.type = static_cast<RegType>(type);
    // The file's format decides, not the bytes. Other types in a REGEDIT4 file, hex(1) among them,
    // keep their bytes as written.
    const bool ansi_text = format_ == RegFileFormat::kRegedit4 &&
                           (value.type == RegType::kExpandSz || value.type == RegType::kMultiSz);
    if (ansi_text) {
      // Built from iterators, so zero bytes between or after the strings are kept and do not end
      // the text early.
      const std::string narrow(bytes.begin(), bytes.end());
      value.data = Utf16LeBytes(CodePageToUtf16(narrow, ansi_code_page_), false);
    } else {
      value.data = std::move(bytes);
    }
    return std::nullopt;
  }

  std::vector<std::u16string_view> lines_;
  RegFileFormat format_;
  std::uint32_t ansi_code_page_;
  // Zero-based index of the line being read; messages add 1.
  std::size_t index_ = 0;
  bool have_key_ = false;
  // This root and the subkey below mean something only while have_key_ is true.
  RegistryRoot current_root_ = RegistryRoot::kLocalMachine;
  std::u16string current_subkey_;
};

}  // namespace

std::string FormatRegFileError(const RegFileError& error) {
  if (error.line == 0) return error.message;
  return "line " + std::to_string(error.line) + ": " + error.message;
}

bool ParseRegFile(std::string_view bytes, std::uint32_t ansi_code_page, RegFile& out,
                  RegFileError* error) {
  // Emptied first and filled only at the very end, so a failure on the way leaves no partial list
  // behind.
  out = RegFile{};
  DecodedText decoded;
  std::optional<ParseFailure> failure = Decode(bytes, ansi_code_page, decoded);
  std::vector<RegFileOperation> operations;
  if (!failure) {
    // `decoded` lives until the function returns, which keeps the parser's views valid during Run.
    Parser parser(SplitLines(decoded.text), decoded.format, ansi_code_page);
    failure = parser.Run(operations);
  }
  if (failure) {
    if (error) *error = RegFileError{failure->line, std::move(failure->message)};
    return false;
  }
  out.format = decoded.format;
  out.operations = std::move(operations);
  return true;
}

}  // namespace Zerapet::Platform
