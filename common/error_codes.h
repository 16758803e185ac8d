// HRESULT-style result codes and the Windows error codes the system reports.
#pragma once

#include <cstdint>

namespace Zerapet {

// 32-bit result: 0 success, negative failure.
using HResult = std::int32_t;

// A Windows system error code (ERROR_*); 0 is success.
enum class Win32Error : std::uint32_t {
  kSuccess = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kBadFormat = 11,
  kInvalidData = 13,
  kOutOfMemory = 14,
  kWriteProtect = 19,
  kSharingViolation = 32,
  kHandleEof = 38,
  kFileExists = 80,
  kInvalidParameter = 87,
  kBrokenPipe = 109,
  kDiskFull = 112,
  kInsufficientBuffer = 122,
  kInvalidName = 123,
  kDirNotEmpty = 145,
  kBadPathname = 161,
  kAlreadyExists = 183,
  kFilenameExcedRange = 206,
  kMoreData = 234,
  kNoMoreItems = 259,
  kDirectory = 267,
  kNotFound = 1168,
  kCancelled = 1223,
  kBadkey = 1010,
  kCantOpen = 1011,
  kCantRead = 1012,
  kCantWrite = 1013,
  kRegistryCorrupt = 1015,
  kRegistryIoFailed = 1016,
  kNotRegistryFile = 1017,
  kKeyDeleted = 1018,
  kChildMustBeVolatile = 1021,
};

namespace hresult {
inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kNotImpl = static_cast<HResult>(0x80004001u);
inline constexpr HResult kNoInterface = static_cast<HResult>(0x80004002u);
inline constexpr HResult kPointer = static_cast<HResult>(0x80004003u);
inline constexpr HResult kAbort = static_cast<HResult>(0x80004004u);
inline constexpr HResult kFail = static_cast<HResult>(0x80004005u);
inline constexpr HResult kUnexpected = static_cast<HResult>(0x8000FFFFu);
inline constexpr HResult kAccessDenied = static_cast<HResult>(0x80070005u);
inline constexpr HResult kHandle = static_cast<HResult>(0x80070006u);
inline constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057u);
// STRSAFE_E_END_OF_FILE: fewer bytes arrived than the file's size promised.
inline constexpr HResult kEndOfFile = static_cast<HResult>(0x80070026u);
// DISP_E_PARAMNOTFOUND: the value of an argument the caller left out.
inline constexpr HResult kDispParamNotFound = static_cast<HResult>(0x80020004u);
}  // namespace hresult

constexpr bool Succeeded(HResult hr) { return hr >= 0; }
constexpr bool Failed(HResult hr) { return hr < 0; }

// HRESULT_FROM_WIN32: 0x80070000 with the low 16 bits of a positive error, the
// value itself otherwise (0 stays 0, values that are already HRESULTs pass).
constexpr HResult HResultFromWin32(std::uint32_t error) {
  const auto as_signed = static_cast<std::int32_t>(error);
  if (as_signed <= 0) return as_signed;
  return static_cast<HResult>((error & 0xFFFFu) | 0x80070000u);
}

constexpr HResult HResultFromWin32(Win32Error error) {
  return HResultFromWin32(static_cast<std::uint32_t>(error));
}

}  // namespace Zerapet
