// The key adapters: one object per key type that knows the USB identifiers
// of its keys, answers whether such a key is attached now, and holds the key
// maker's library while a re-check or a key-information request runs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared_library.h"
#include "ukey/usb_scan.h"

namespace Zerapet::UKey {

// The text buffers of the queries: 256 UTF-16 units, terminator included.
inline constexpr std::size_t kKeyTextCapacity = 256;
using KeyText = std::array<char16_t, kKeyTextCapacity>;

// The text in a buffer, up to its terminator (the whole buffer without one).
std::u16string_view KeyTextView(const KeyText& text);

// The abstract adapter. The query operations answer 0 or more on success
// and a negative number on failure; WDCKey answers 1 for the queries it has
// no value for, without writing the output.
class UKey {
 public:
  UKey() = default;
  UKey(const UKey&) = delete;
  UKey& operator=(const UKey&) = delete;
  virtual ~UKey() = default;

  // 0 when the library is loaded or the remembered path loads; 1 otherwise.
  virtual std::int32_t Reload();
  // 0 when the library is loaded already (`path` is not looked at) or
  // `path` loads (it is remembered then); 1 otherwise, the path unchanged.
  virtual std::int32_t Load(std::u16string_view path);
  // Frees the library if loaded; 0.
  virtual std::int32_t Unload();

  virtual std::int32_t IsCertRegistered(std::int32_t& registered) = 0;
  virtual std::int32_t IsCertExpired(std::int32_t& expired) = 0;
  virtual std::int32_t ReservedQueryA(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
  virtual std::int32_t IsKeyLocked(std::int32_t& locked) = 0;
  virtual std::int32_t ReservedQueryB(std::int32_t a) = 0;
  virtual std::int32_t GetCertSerial(KeyText& serial) = 0;
  virtual std::int32_t SetQueryIndex(std::int32_t index) = 0;
  virtual std::int32_t EndQuery() = 0;
  virtual std::int32_t GetVendorName(KeyText& name) = 0;
  virtual std::int32_t IsCertServiceEnabled(std::int32_t& enabled) = 0;
  virtual std::int32_t ReservedQueryC(std::int32_t a) = 0;
  virtual std::int32_t BeginQuery() = 0;

  // plugged := 1 when one of the adapter's identifiers is attached now (a
  // fresh USB scan), else 0; answers plugged.
  virtual std::int32_t Detect();
  virtual void AddDeviceId(UsbId id);
  virtual std::int32_t IsPlugged();

  const std::vector<UsbId>& device_ids() const { return device_ids_; }
  const std::u16string& library_path() const { return library_path_; }
  bool library_loaded() const { return library_.has_value(); }

 private:
  std::optional<Platform::SharedLibrary> library_;
  std::vector<UsbId> device_ids_;  // order of addition, duplicates kept
  std::int32_t plugged_ = 0;
  std::u16string library_path_;
};

// The adapter of both key types: the maker's name and nothing else.
class WDCKey final : public UKey {
 public:
  std::int32_t IsCertRegistered(std::int32_t& registered) override;
  std::int32_t IsCertExpired(std::int32_t& expired) override;
  std::int32_t ReservedQueryA(std::int32_t a, std::int32_t b, std::int32_t c) override;
  std::int32_t IsKeyLocked(std::int32_t& locked) override;
  std::int32_t ReservedQueryB(std::int32_t a) override;
  std::int32_t GetCertSerial(KeyText& serial) override;
  std::int32_t SetQueryIndex(std::int32_t index) override;
  std::int32_t EndQuery() override;
  std::int32_t GetVendorName(KeyText& name) override;
  std::int32_t IsCertServiceEnabled(std::int32_t& enabled) override;
  std::int32_t ReservedQueryC(std::int32_t a) override;
  std::int32_t BeginQuery() override;
};

// The key maker's name that WDCKey reports.
inline constexpr std::u16string_view kWdcVendorName = u"文鼎创";

}  // namespace Zerapet::UKey
