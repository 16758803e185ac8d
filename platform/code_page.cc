#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "common/utf.h"
#include "common/utf16_bytes.h"

namespace Zerapet::Platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

std::string IconvName(std::uint32_t code_page) {
  switch (code_page) {
    case 936:
      return "GBK";
    case 54936:
      return "GB18030";
    case 950:
      return "BIG5";
    case 932:
      return "SHIFT_JIS";
    case 949:
      return "CP949";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    case kCodePageUtf8:
      return "UTF-8";
    default:
      return "CP" + std::to_string(code_page);
  }
}

class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as possible; answers the bytes of input taken. `failed`
  // tells whether it stopped at input it could not convert.
  std::size_t Convert(const char* in, std::size_t in_size, std::string& out, bool& failed) {
    char* in_ptr = const_cast<char*>(in);
    std::size_t in_left = in_size;
    char buffer[4096];
    failed = false;
    while (in_left > 0) {
      char* out_ptr = buffer;
      std::size_t out_left = sizeof buffer;
      const std::size_t result = iconv(handle_, &in_ptr, &in_left, &out_ptr, &out_left);
      out.append(buffer, sizeof buffer - out_left);
      if (result == static_cast<std::size_t>(-1)) {
        if (errno == E2BIG) continue;
        failed = true;
        break;
      }
    }
    // Flush the shift state.
    char* out_ptr = buffer;
    std::size_t out_left = sizeof buffer;
    iconv(handle_, nullptr, nullptr, &out_ptr, &out_left);
    out.append(buffer, sizeof buffer - out_left);
    return in_size - in_left;
  }

 private:
  iconv_t handle_;
};

std::string AsciiOnly(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return out;
}

}  // namespace

bool IsCodePageSupported(std::uint32_t code_page) {
  return Converter("UTF-16LE", IconvName(code_page)).ok();
}

std::u16string CodePageToUtf16(std::string_view text, std::uint32_t code_page) {
  if (code_page == kCodePageUtf8) return Utf8ToUtf16(text);
  Converter converter("UTF-16LE", IconvName(code_page));
  if (!converter.ok()) {
    std::u16string out;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back(byte < 0x80 ? byte : kReplacement);
    }
    return out;
  }
  std::u16string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::string bytes;
    bool failed = false;
    pos += converter.Convert(text.data() + pos, text.size() - pos, bytes, failed);
    out += Utf16FromLeBytesWhole(bytes);
    if (failed) {
      out.push_back(kReplacement);
      ++pos;  // skip the byte that could not be decoded
    }
  }
  return out;
}

std::string Utf16ToCodePage(std::u16string_view text, std::uint32_t code_page) {
  if (code_page == kCodePageUtf8) return Utf16ToUtf8(text);
  Converter converter(IconvName(code_page), "UTF-16LE");
  if (!converter.ok()) return AsciiOnly(text);
  std::string input;
  input.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    input.push_back(static_cast<char>(unit & 0xFF));
    input.push_back(static_cast<char>(unit >> 8));
  }
  std::string out;
  std::size_t pos = 0;
  while (pos < input.size()) {
    bool failed = false;
    pos += converter.Convert(input.data() + pos, input.size() - pos, out, failed);
    if (failed) {
      out.push_back('?');
      // Skip the unit (both halves of a surrogate pair count as one character).
      const char16_t unit =
          static_cast<char16_t>(static_cast<unsigned char>(input[pos]) |
                                (static_cast<unsigned char>(input[pos + 1]) << 8));
      pos += (unit >= 0xD800 && unit <= 0xDBFF && pos + 4 <= input.size()) ? std::size_t{4}
                                                                           : std::size_t{2};
    }
  }
  return out;
}

}  // namespace Zerapet::Platform
