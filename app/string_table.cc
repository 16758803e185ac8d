#include "app/string_table.h"

#include <string_view>

namespace Zerapet::App {
namespace {

struct TableString {
  std::uint32_t id;
  std::u16string_view text;
};

constexpr TableString kStrings[] = {
    {string_id::kProductTitle, u"Velmora银行网银助手"},
    {string_id::kUpdatePublished, u"应用程序有更新发布\n是否立即应用"},
    {string_id::kImportantUpdate, u"应用程序有重要更新\n需要立即应用"},
    {string_id::kUpdateFound, u"发现更新"},
    {string_id::kUpdateNow, u"立即更新"},
    {string_id::kUpdateLater, u"稍后更新"},
    {string_id::kAlreadyLatest, u"您的网银助手已是最新版本"},
    {string_id::kIeCacheCleared, u"IE  缓存清理成功"},
    {string_id::kSslCacheCleared, u"ssl 缓存清理成功"},
    {string_id::kStatusCheckElement, u"status_check"},
    {string_id::kCleaning, u"正在清理"},
    {string_id::kCleaned, u"清理完成"},
    {string_id::kConfigLoadFailed, u"获取配置失败，请检查您的网络。"},
    {string_id::kError, u"错误"},
};

}  // namespace

std::optional<std::u16string> LoadString(std::uint32_t id) {
  for (const TableString& entry : kStrings) {
    if (entry.id == id) return std::u16string(entry.text);
  }
  return std::nullopt;
}

}  // namespace Zerapet::App
