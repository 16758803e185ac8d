#include "platform/certificate_store.h"

#include <algorithm>
#include <string>

#include "common/digest.h"
#include "common/hex.h"
#include "common/utf.h"
#include "platform/case_fold.h"
#include "platform/message_presenter.h"
#include "platform/x509_certificate.h"

namespace Zerapet::Platform {
namespace {

constexpr std::uint32_t kSha1HashPropertyId = 3;
constexpr std::uint32_t kCertificatePropertyId = 32;
constexpr std::uint32_t kX509Encoding = 1;
constexpr std::size_t kElementHeaderSize = 12;
constexpr std::u16string_view kRootStore = u"ROOT";
constexpr std::u16string_view kPersonalStore = u"MY";
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void AppendElement(std::vector<std::uint8_t>& out, std::uint32_t id,
                   std::span<const std::uint8_t> bytes) {
  AppendLe32(out, id);
  AppendLe32(out, kX509Encoding);
  AppendLe32(out, static_cast<std::uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A store's name is one key name: never empty, never a path.
bool ValidStoreName(std::u16string_view store) {
  return !store.empty() && store.find(u'\\') == std::u16string_view::npos;
}

std::u16string CertificatesKey(std::u16string_view store) {
  return u"Software\\Microsoft\\SystemCertificates\\" + std::u16string(store) + u"\\Certificates";
}

// One registry store that a store name gathers: its root and the key that
// holds its "Certificates".
struct PhysicalStore {
  RegistryRoot root;
  std::u16string key;
};

// The stores a program opening the current user's store `store` sees, the
// user's own first: the user's group-policy store, then the machine's store
// with its group-policy and enterprise stores ("ROOT" adds the machine's
// "AuthRoot"). "MY" is the user's alone.
std::vector<PhysicalStore> StoresSeenAs(std::u16string_view store) {
  const std::u16string name(store);
  std::vector<PhysicalStore> stores = {
      {RegistryRoot::kCurrentUser, u"Software\\Microsoft\\SystemCertificates\\" + name}};
  if (EqualsIgnoringCase(store, kPersonalStore)) return stores;
  stores.push_back(
      {RegistryRoot::kCurrentUser, u"Software\\Policies\\Microsoft\\SystemCertificates\\" + name});
  stores.push_back(
      {RegistryRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\SystemCertificates\\" + name});
  if (EqualsIgnoringCase(store, kRootStore)) {
    stores.push_back(
        {RegistryRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\SystemCertificates\\AuthRoot"});
  }
  stores.push_back(
      {RegistryRoot::kLocalMachine, u"SOFTWARE\\Policies\\Microsoft\\SystemCertificates\\" + name});
  stores.push_back(
      {RegistryRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\EnterpriseCertificates\\" + name});
  return stores;
}

// Adds the entries of one registry store that `entries` does not hold yet
// (by thumbprint). A store that was never written adds nothing.
Win32Error ListPhysicalStore(Registry& registry, const PhysicalStore& store, bool users_own,
                             std::vector<StoredCertificate>& entries) {
  RegistryKey key;
  Win32Error error = registry.OpenKey(store.root, store.key + u"\\Certificates",
                                      reg_access::kRead | reg_access::kWow64_64Key, key);
  if (error == Win32Error::kFileNotFound) return Win32Error::kSuccess;
  if (error != Win32Error::kSuccess) return error;
  const std::u16string location = std::u16string(RegistryRootName(store.root)) + u"\\" + store.key;
  for (std::uint32_t index = 0;; ++index) {
    StoredCertificate stored;
    error = key.EnumKey(index, stored.thumbprint);
    if (error == Win32Error::kNoMoreItems) return Win32Error::kSuccess;
    if (error != Win32Error::kSuccess) return error;
    const bool known = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
      return EqualsIgnoringCase(entry.thumbprint, stored.thumbprint);
    });
    if (known) continue;
    RegistryKey entry;
    RegistryValue blob;
    if (registry.OpenKey(key, stored.thumbprint, reg_access::kRead, entry) ==
            Win32Error::kSuccess &&
        entry.GetValue(u"Blob", blob) == Win32Error::kSuccess) {
      stored.encoded = CertificateFromSerialized(blob.data);
    }
    stored.location = location;
    stored.users_own = users_own;
    entries.push_back(std::move(stored));
  }
}

// The thumbprint in groups of eight digits, as the warning shows it.
std::u16string GroupedThumbprint(std::string_view thumbprint) {
  std::u16string grouped;
  for (std::size_t at = 0; at < thumbprint.size(); ++at) {
    if (at != 0 && at % 8 == 0) grouped += u' ';
    grouped += static_cast<char16_t>(thumbprint[at]);
  }
  return grouped;
}

// Windows' security warning before a root certificate is added: true when
// the user answers yes.
bool UserAcceptsRoot(const CertificateSummary& summary) {
  const std::u16string name = Utf8ToUtf16(CertificateDisplayName(summary));
  TaskDialogRequest request;
  request.title = u"安全警告";
  request.icon = MessageIcon::kWarning;
  request.text = u"您即将从一个声称代表如下的证书颁发机构(CA)安装证书:\n\n" + name +
                 u"\n\nWindows 不能确认证书是否确实来自\u201C" + name + u"\u201D。您应该与\u201C" +
                 name +
                 u"\u201D联系，以确认证书来源。下列数字将在此过程中对您有帮助:\n\n指纹(sha1): " +
                 GroupedThumbprint(summary.thumbprint) +
                 u"\n\n警告:\n如果安装此根证书，Windows 将自动信任所有此 CA "
                 u"颁发的证书。安装未经指纹确认的证书有安全风险。如果单击\u201C是\u201D，"
                 u"则表示您知道此风险。\n\n您想安装此证书吗?";
  request.command_buttons = {{kAnswerYes, u"是(&Y)"}, {kAnswerNo, u"否(&N)"}};
  return GetMessagePresenter()->Show(request) == kAnswerYes;
}

// Whether the entry of that thumbprint holds exactly these bytes.
bool StoreHolds(const RegistryKey& store_key, Registry& registry, std::u16string_view thumbprint,
                std::span<const std::uint8_t> encoded) {
  RegistryKey entry;
  if (registry.OpenKey(store_key, thumbprint, reg_access::kRead, entry) != Win32Error::kSuccess) {
    return false;
  }
  RegistryValue blob;
  if (entry.GetValue(u"Blob", blob) != Win32Error::kSuccess) return false;
  const auto stored = CertificateFromSerialized(blob.data);
  return stored && std::equal(stored->begin(), stored->end(), encoded.begin(), encoded.end());
}

}  // namespace

std::optional<CertificateBytes> CertificateFromSerialized(std::span<const std::uint8_t> blob) {
  while (blob.size() >= kElementHeaderSize) {
    const std::uint32_t id = ReadLe32(blob.subspan(0, 4));
    const std::uint32_t length = ReadLe32(blob.subspan(8, 4));
    blob = blob.subspan(kElementHeaderSize);
    if (length > blob.size()) return std::nullopt;
    if (id == kCertificatePropertyId) {
      if (length == 0) return std::nullopt;
      return CertificateBytes(blob.begin(), blob.begin() + length);
    }
    blob = blob.subspan(length);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> SerializeCertificate(std::span<const std::uint8_t> encoded) {
  const std::vector<std::uint8_t> sha1 = HexDecode(DigestHex(2, encoded));
  std::vector<std::uint8_t> blob;
  AppendElement(blob, kSha1HashPropertyId, sha1);
  AppendElement(blob, kCertificatePropertyId, encoded);
  return blob;
}

Win32Error ListUserCertificateStore(Registry& registry, std::u16string_view store,
                                    std::vector<StoredCertificate>& entries) {
  entries.clear();
  if (!ValidStoreName(store)) return Win32Error::kInvalidName;
  const std::vector<PhysicalStore> stores = StoresSeenAs(store);
  for (std::size_t index = 0; index < stores.size(); ++index) {
    const Win32Error error = ListPhysicalStore(registry, stores[index], index == 0, entries);
    if (error != Win32Error::kSuccess) {
      entries.clear();
      return error;
    }
  }
  return Win32Error::kSuccess;
}

Win32Error ReadUserCertificateStore(Registry& registry, std::u16string_view store,
                                    std::vector<CertificateBytes>& certificates) {
  certificates.clear();
  std::vector<StoredCertificate> entries;
  const Win32Error error = ListUserCertificateStore(registry, store, entries);
  if (error != Win32Error::kSuccess) return error;
  for (StoredCertificate& entry : entries) {
    if (entry.encoded) certificates.push_back(std::move(*entry.encoded));
  }
  return Win32Error::kSuccess;
}

Win32Error AddToUserCertificateStore(Registry& registry, std::u16string_view store,
                                     std::span<const std::uint8_t> encoded) {
  if (!ValidStoreName(store)) return Win32Error::kInvalidName;
  const auto summary = DescribeCertificate(encoded);
  if (!summary) return Win32Error::kInvalidData;
  const std::u16string thumbprint = Utf8ToUtf16(summary->thumbprint);
  RegistryKey key;
  const Win32Error error = registry.CreateKey(RegistryRoot::kCurrentUser, CertificatesKey(store),
                                              reg_access::kAllAccess, key);
  if (error != Win32Error::kSuccess) return error;
  // Windows asks before a root it does not hold yet; one already there is
  // replaced without a question.
  if (EqualsIgnoringCase(store, kRootStore) && !StoreHolds(key, registry, thumbprint, encoded) &&
      !UserAcceptsRoot(*summary)) {
    return Win32Error::kCancelled;
  }
  RegistryKey entry;
  const Win32Error created = registry.CreateKey(key, thumbprint, reg_access::kAllAccess, entry);
  if (created != Win32Error::kSuccess) return created;
  return entry.SetValue(u"Blob", RegType::kBinary, SerializeCertificate(encoded));
}

Win32Error DeleteFromUserCertificateStore(Registry& registry, std::u16string_view store,
                                          std::u16string_view thumbprint) {
  if (!ValidStoreName(store)) return Win32Error::kInvalidName;
  if (thumbprint.empty() || thumbprint.find(u'\\') != std::u16string_view::npos) {
    return Win32Error::kFileNotFound;
  }
  RegistryKey key;
  const Win32Error error = registry.OpenKey(RegistryRoot::kCurrentUser, CertificatesKey(store),
                                            reg_access::kAllAccess, key);
  if (error != Win32Error::kSuccess) return error;
  return key.DeleteTree(thumbprint);
}

}  // namespace Zerapet::Platform
