#include "ukey/key_adapters.h"

#include "common/utf.h"
#include "ukey/usb_id_text.h"

namespace Zerapet::UKey {

KeyAdapters::KeyAdapters()
    : by_type_{{std::string(kFirstGenerationKeyType), &first_generation_},
               {std::string(kSecondGenerationKeyType), &second_generation_}} {}

void KeyAdapters::BindLibraries(std::u16string_view sdk_library) {
  std::lock_guard lock(mutex_);
  first_generation_.Load(sdk_library);
  first_generation_.Unload();
  second_generation_.Load(u"");
  second_generation_.Unload();
}

void KeyAdapters::AddKeyIds(std::string_view type, std::string_view keyid_utf8) {
  std::lock_guard lock(mutex_);
  const auto adapter = by_type_.find(type);
  if (adapter == by_type_.end()) return;
  for (const UsbId id : ParseUsbIdList(Utf8ToUtf16(keyid_utf8))) adapter->second->AddDeviceId(id);
}

}  // namespace Zerapet::UKey
