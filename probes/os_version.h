// Which Windows and which Internet Explorer the (emulated) machine runs, as
// the page shows them to the customer.
#pragma once

#include <cstdint>
#include <string>

namespace Zerapet::System {

// Suite-mask bits the naming reads.
namespace suite {
inline constexpr std::uint16_t kEnterprise = 0x0002;
inline constexpr std::uint16_t kDatacenter = 0x0080;
inline constexpr std::uint16_t kPersonal = 0x0200;
inline constexpr std::uint16_t kBlade = 0x0400;
inline constexpr std::uint16_t kStorageServer = 0x2000;
inline constexpr std::uint16_t kComputeServer = 0x4000;
inline constexpr std::uint16_t kHomeServer = 0x8000;
}  // namespace suite

inline constexpr std::uint8_t kWorkstationProductType = 1;
inline constexpr std::uint16_t kArchitectureX86 = 0;
inline constexpr std::uint16_t kArchitectureItanium = 6;
inline constexpr std::uint16_t kArchitectureX64 = 9;

// The facts the naming decisions read, filled afresh on every call.
struct WindowsVersionInfo {
  std::uint32_t platform_id = 0;  // 2: NT
  std::uint32_t major = 0;        // from kernel32.dll's fixed file version
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::u16string service_pack;    // the CSD version text
  std::uint8_t product_type = 0;  // 1 workstation, otherwise a server
  std::uint16_t suite_mask = 0;
  std::uint16_t processor_architecture = 0;  // native: 0 x86, 6 Itanium, 9 x64
  bool server_r2 = false;                    // the SM_SERVERR2 metric
  bool has_product_info = false;             // kernel32 exports GetProductInfo
  std::uint32_t product_info_type = 0;       // what GetProductInfo answers
};

// Reads the facts from the current environment root. False when the root,
// or kernel32.dll's version in its system folder, cannot be read.
bool ReadWindowsVersionInfo(WindowsVersionInfo& out);

// The one-line name of `info`: "Microsoft Windows 7 旗舰版 SP1 (build 7601) 64位".
std::u16string FormatWindowsVersionName(const WindowsVersionInfo& info);

// FormatWindowsVersionName of the current machine; "Error" when its facts
// cannot be read.
std::u16string GetWindowsVersionName();

// "ProductName" when it names Windows 10, otherwise GetWindowsVersionName.
std::u16string GetSystemVersionText();

// Internet Explorer's "svcVersion", else its "Version"; empty when neither.
std::u16string GetIEVersion();

// Internet Explorer's program: the App Paths entry when that file exists,
// else %ProgramFiles%\Internet Explorer\iexplore.exe when that exists, else
// the App Paths entry as read (possibly empty).
std::u16string GetIEPath();

}  // namespace Zerapet::System
