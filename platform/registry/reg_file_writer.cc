// Writing .reg files in regedit's exact layout.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf16_bytes.h"
#include "platform/code_page.h"
#include "platform/registry/reg_file.h"

namespace Zerapet::Platform {
namespace {

constexpr std::u16string_view kNewline = u"\r\n";
// regedit breaks a hex line once it has reached this many characters and
// more bytes follow; continuation lines start with two blanks.
constexpr std::size_t kHexLineLimit = 77;
constexpr std::u16string_view kHexContinuation = u"\\\r\n  ";

std::u16string Escape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

// REG_SZ data is written as "text" only when it is one terminated string
// with no other NUL, and no line break (which would not read back);
// anything else is kept byte-exact as hex(1).
bool IsPlainString(const RegistryValue& value) {
  if (value.type != RegType::kSz) return false;
  if (value.data.size() < 2 || value.data.size() % 2 != 0) return false;
  const std::u16string text = Utf16FromLeBytesWhole(value.data);
  if (text.back() != u'\0') return false;
  return text.find_first_of(std::u16string_view(u"\0\r\n", 3)) == text.size() - 1;
}

void AppendHexByte(std::u16string& out, std::uint8_t byte) {
  constexpr char16_t kDigits[] = u"0123456789abcdef";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

std::u16string HexTypePrefix(RegType type) {
  if (type == RegType::kBinary) return u"hex:";
  std::u16string prefix = u"hex(";
  const auto number = static_cast<std::uint32_t>(type);
  constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string digits;
  std::uint32_t rest = number;
  do {
    digits.insert(digits.begin(), kDigits[rest & 0xFu]);
    rest >>= 4;
  } while (rest != 0);
  return prefix + digits + u"):";
}

class Writer {
 public:
  Writer(RegFileFormat format, std::uint32_t ansi_code_page)
      : format_(format), ansi_code_page_(ansi_code_page) {}

  std::u16string Write(const RegFile& file) {
    text_ =
        format_ == RegFileFormat::kVersion5 ? u"Windows Registry Editor Version 5.00" : u"REGEDIT4";
    text_ += kNewline;
    for (const RegFileOperation& operation : file.operations) {
      switch (operation.kind) {
        case RegFileOperation::Kind::kCreateKey:
        case RegFileOperation::Kind::kDeleteKey:
          WriteKey(operation);
          break;
        case RegFileOperation::Kind::kSetValue:
          WriteValue(operation);
          break;
        case RegFileOperation::Kind::kDeleteValue:
          WriteValueName(operation.value_name);
          text_ += u"-";
          text_ += kNewline;
          break;
      }
    }
    text_ += kNewline;
    return std::move(text_);
  }

 private:
  void WriteKey(const RegFileOperation& operation) {
    text_ += kNewline;
    text_ += u"[";
    if (operation.kind == RegFileOperation::Kind::kDeleteKey) text_ += u"-";
    text_ += RegistryRootName(operation.root);
    if (!operation.subkey.empty()) {
      text_ += u"\\";
      text_ += operation.subkey;
    }
    text_ += u"]";
    text_ += kNewline;
  }

  void WriteValueName(std::u16string_view name) {
    if (name.empty()) {
      text_ += u"@=";
    } else {
      text_ += u"\"";
      text_ += Escape(name);
      text_ += u"\"=";
    }
  }

  void WriteValue(const RegFileOperation& operation) {
    const std::size_t line_start = text_.size();
    WriteValueName(operation.value_name);
    const RegistryValue& value = operation.value;
    if (IsPlainString(value)) {
      std::u16string text = Utf16FromLeBytesWhole(value.data);
      text.pop_back();  // the terminator
      text_ += u"\"";
      text_ += Escape(text);
      text_ += u"\"";
    } else if (value.type == RegType::kDword && value.data.size() == 4) {
      const std::uint32_t number = static_cast<std::uint32_t>(value.data[0]) |
                                   (static_cast<std::uint32_t>(value.data[1]) << 8) |
                                   (static_cast<std::uint32_t>(value.data[2]) << 16) |
                                   (static_cast<std::uint32_t>(value.data[3]) << 24);
      text_ += u"dword:";
      for (int shift = 24; shift >= 0; shift -= 8) {
        AppendHexByte(text_, static_cast<std::uint8_t>((number >> shift) & 0xFFu));
      }
    } else {
      text_ += HexTypePrefix(value.type);
      WriteHexBytes(HexBytesOf(value), text_.size() - line_start);
    }
    text_ += kNewline;
  }

  // In REGEDIT4 the strings of REG_EXPAND_SZ and REG_MULTI_SZ are written
  // as ANSI bytes, as regedit does.
  std::vector<std::uint8_t> HexBytesOf(const RegistryValue& value) const {
    const bool ansi_text = format_ == RegFileFormat::kRegedit4 &&
                           (value.type == RegType::kExpandSz || value.type == RegType::kMultiSz) &&
                           value.data.size() % 2 == 0;
    if (!ansi_text) return value.data;
    const std::string narrow = Utf16ToCodePage(Utf16FromLeBytesWhole(value.data), ansi_code_page_);
    return std::vector<std::uint8_t>(narrow.begin(), narrow.end());
  }

  void WriteHexBytes(const std::vector<std::uint8_t>& bytes, std::size_t column) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      AppendHexByte(text_, bytes[i]);
      column += 2;
      if (i + 1 == bytes.size()) break;
      text_ += u",";
      ++column;
      if (column >= kHexLineLimit) {
        text_ += kHexContinuation;
        column = 2;
      }
    }
  }

  RegFileFormat format_;
  std::uint32_t ansi_code_page_;
  std::u16string text_;
};

}  // namespace

std::string WriteRegFile(const RegFile& file, std::uint32_t ansi_code_page) {
  const std::u16string text = Writer(file.format, ansi_code_page).Write(file);
  if (file.format == RegFileFormat::kRegedit4) return Utf16ToCodePage(text, ansi_code_page);
  std::string bytes;
  bytes.reserve(2 + text.size() * 2);
  bytes.push_back(static_cast<char>(0xFF));
  bytes.push_back(static_cast<char>(0xFE));
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFFu));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

}  // namespace Zerapet::Platform
