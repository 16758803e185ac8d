// The application's string table (language Chinese, PRC): texts named by
// id, as message boxes and the page take them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Zerapet::App {

namespace string_id {
inline constexpr std::uint32_t kProductTitle = 102;  // the title of every box
inline constexpr std::uint32_t kUpdatePublished = 104;
inline constexpr std::uint32_t kImportantUpdate = 105;
inline constexpr std::uint32_t kUpdateFound = 106;
inline constexpr std::uint32_t kUpdateNow = 107;
inline constexpr std::uint32_t kUpdateLater = 108;
inline constexpr std::uint32_t kAlreadyLatest = 109;
inline constexpr std::uint32_t kIeCacheCleared = 112;
inline constexpr std::uint32_t kSslCacheCleared = 114;
inline constexpr std::uint32_t kStatusCheckElement = 117;  // the page's status line
inline constexpr std::uint32_t kCleaning = 118;
inline constexpr std::uint32_t kCleaned = 119;
inline constexpr std::uint32_t kConfigLoadFailed = 122;
inline constexpr std::uint32_t kError = 123;
}  // namespace string_id

// The text of `id`; none when the table has no such string.
std::optional<std::u16string> LoadString(std::uint32_t id);

}  // namespace Zerapet::App
