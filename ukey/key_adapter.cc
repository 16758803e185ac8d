/*
 * Implements what the key adapters share, library loading and USB detection, and a WDCKey that can
 * report only a vendor name. Load remembers a path that worked and Unload keeps it, so Reload can
 * bring the same library back.
 */
#include "ukey/key_adapter.h"

#include <algorithm>

namespace Zerapet::UKey {
namespace {

// WDCKey's answer for a query it has no value for.
constexpr std::int32_t kNoValue = 1;

}  // namespace

std::u16string_view KeyTextView(const KeyText& text) {
  const auto end = std::find(text.begin(), text.end(), u'\0');
  // The view points into the caller's buffer and must not outlive it.
  return {text.data(), static_cast<std::size_t>(end - text.begin())};
}

std::int32_t UKey::Reload() {
  if (library_) return 0;
  library_ = Platform::SharedLibrary::Load(library_path_);
  return library_ ? 0 : 1;
}

std::int32_t UKey::Load(std::u16string_view path) {
  if (library_) return 0;
  library_ = Platform::SharedLibrary::Load(path);
  if (!library_) return 1;
  library_path_ = path;
  return 0;
}

std::int32_t UKey::Unload() {
  library_.reset();
  return 0;
}

std::int32_t UKey::Detect() {
  plugged_ = IsAnyUsbIdConnected(device_ids_) ? 1 : 0;
  return plugged_;
}

void UKey::AddDeviceId(UsbId id) { device_ids_.push_back(id); }

// Repeats the result of the last Detect without scanning; 0 before the first one.
std::int32_t UKey::IsPlugged() { return plugged_; }

// The answer 1 is not negative, so a caller testing only for failure would go on to read an output
// that was never written.
std::int32_t WDCKey::IsCertRegistered(std::int32_t& /*registered*/) { return kNoValue; }
std::int32_t WDCKey::IsCertExpired(std::int32_t& /*expired*/) { return kNoValue; }
std::int32_t WDCKey::ReservedQueryA(std::int32_t /*a*/, std::int32_t /*b*/, std::int32_t /*c*/) {
  return kNoValue;
}
std::int32_t WDCKey::IsKeyLocked(std::int32_t& /*locked*/) { return kNoValue; }
std::int32_t WDCKey::ReservedQueryB(std::int32_t /*a*/) { return kNoValue; }
std::int32_t WDCKey::GetCertSerial(KeyText& /*serial*/) { return kNoValue; }
std::int32_t WDCKey::SetQueryIndex(std::int32_t /*index*/) { return kNoValue; }
std::int32_t WDCKey::EndQuery() { return kNoValue; }

std::int32_t WDCKey::GetVendorName(KeyText& name) {
  // Bounded copy: at most capacity - 1 units and the terminator.
  const std::size_t length = std::min(kWdcVendorName.size(), name.size() - 1);
  std::copy_n(kWdcVendorName.begin(), length, name.begin());
  // The name has three units, so the terminator lands at index 3. Units behind it keep their old
  // content, which KeyTextView leaves out.
  name[length] = u'\0';
  return 0;
}

std::int32_t WDCKey::IsCertServiceEnabled(std::int32_t& /*enabled*/) { return kNoValue; }
std::int32_t WDCKey::ReservedQueryC(std::int32_t /*a*/) { return kNoValue; }
std::int32_t WDCKey::BeginQuery() { return 0; }

}  // namespace Zerapet::UKey
