#include "platform/machine_profiles.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "common/hex.h"
#include "common/utf.h"
#include "common/utf16_bytes.h"
#include "platform/path_mapper.h"
#include "platform/pe_image_writer.h"
#include "platform/root_files.h"

namespace Zerapet::Platform {

// Generated from platform/profiles/*.json by the build.
std::optional<std::string_view> EmbeddedMachineProfile(std::string_view name);

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kPublicProfiles[] = {"win7-sp1-x64",
                                                "win2000-sp4-x86",
                                                "xp-sp3-x86-home",
                                                "xp-sp3-x86",
                                                "server2003-sp2-x64-enterprise",
                                                "vista-sp2-x86",
                                                "win81-x86-pro",
                                                "server2012r2-x64",
                                                "win10-x64-pro"};
constexpr int kMaxIncludeDepth = 8;

std::string Substitute(std::string text, const ProfileIdentity& identity) {
  const std::pair<std::string_view, const std::string*> tokens[] = {
      {"{{USER}}", &identity.user_name},
      {"{{SID}}", &identity.user_sid},
      {"{{COMPUTER}}", &identity.computer_name}};
  for (const auto& [token, value] : tokens) {
    for (std::size_t pos = text.find(token); pos != std::string::npos;
         pos = text.find(token, pos + value->size())) {
      text.replace(pos, token.size(), *value);
    }
  }
  return text;
}

std::optional<Json> LoadProfileJson(std::string_view name, std::string* error) {
  const auto text = EmbeddedMachineProfile(name);
  if (!text) {
    *error = "unknown machine profile \"" + std::string(name) + "\"";
    return std::nullopt;
  }
  Json json = Json::parse(*text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    *error = "machine profile \"" + std::string(name) + "\" is damaged";
    return std::nullopt;
  }
  return json;
}

// The profile and the profiles it includes, included ones first.
bool CollectProfiles(std::string_view name, int depth, std::vector<Json>& out, std::string* error) {
  if (depth > kMaxIncludeDepth) {
    *error = "machine profiles include each other too deeply";
    return false;
  }
  auto json = LoadProfileJson(name, error);
  if (!json) return false;
  if (json->contains("include")) {
    for (const auto& include : (*json)["include"]) {
      if (!include.is_string() ||
          !CollectProfiles(include.get<std::string>(), depth + 1, out, error)) {
        if (error->empty()) *error = "bad include in machine profile";
        return false;
      }
    }
  }
  out.push_back(std::move(*json));
  return true;
}

bool EncodeValue(const Json& value, const ProfileIdentity& identity, RegistryValue& out) {
  auto text = [&](const Json& j) {
    return Utf8ToUtf16(Substitute(j.get<std::string>(), identity));
  };
  if (value.is_string()) {
    out = {RegType::kSz, Utf16LeBytes(text(value))};
    return true;
  }
  if (!value.is_object() || value.size() != 1) return false;
  const std::string& kind = value.begin().key();
  const Json& data = value.begin().value();
  if ((kind == "sz" || kind == "expand") && data.is_string()) {
    out = {kind == "sz" ? RegType::kSz : RegType::kExpandSz, Utf16LeBytes(text(data))};
  } else if ((kind == "dword" || kind == "qword") && data.is_number_unsigned()) {
    const auto number = data.get<std::uint64_t>();
    const std::size_t size = kind == "dword" ? 4 : 8;
    out.type = kind == "dword" ? RegType::kDword : RegType::kQword;
    out.data.clear();
    for (std::size_t i = 0; i < size; ++i) {
      out.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    }
  } else if (kind == "multi" && data.is_array()) {
    out.type = RegType::kMultiSz;
    out.data.clear();
    for (const auto& item : data) {
      if (!item.is_string()) return false;
      const auto bytes = Utf16LeBytes(text(item));
      out.data.insert(out.data.end(), bytes.begin(), bytes.end());
    }
    out.data.push_back(0);
    out.data.push_back(0);
  } else if (kind == "binary" && data.is_string()) {
    out = {RegType::kBinary, HexDecode(data.get<std::string>())};
  } else {
    return false;
  }
  return true;
}

Win32Error ApplyRegistry(const Json& keys, const ProfileIdentity& identity, Registry& registry,
                         std::string* error) {
  for (const auto& [path, values] : keys.items()) {
    RegistryRoot root{};
    std::u16string subkey;
    if (!SplitRegistryPath(Utf8ToUtf16(Substitute(path, identity)), root, subkey) ||
        !values.is_object()) {
      *error = "bad registry key \"" + path + "\" in machine profile";
      return Win32Error::kInvalidData;
    }
    RegistryKey key;
    Win32Error status =
        registry.CreateKey(root, subkey, reg_access::kAllAccess | reg_access::kWow64_64Key, key);
    if (status != Win32Error::kSuccess) {
      *error = "cannot create registry key \"" + path + "\"";
      return status;
    }
    for (const auto& [name, value] : values.items()) {
      RegistryValue encoded;
      if (!EncodeValue(value, identity, encoded)) {
        *error = "bad value \"" + name + "\" under \"" + path + "\" in machine profile";
        return Win32Error::kInvalidData;
      }
      status = key.SetValue(Utf8ToUtf16(name), encoded.type, encoded.data);
      if (status != Win32Error::kSuccess) {
        *error = "cannot set value \"" + name + "\" under \"" + path + "\"";
        return status;
      }
    }
  }
  return Win32Error::kSuccess;
}

bool ApplyFiles(const Json& profile, const ProfileIdentity& identity,
                const std::filesystem::path& root, std::string* error) {
  if (profile.contains("folders")) {
    for (const auto& folder : profile["folders"]) {
      const auto host =
          MapWindowsPath(root, Utf8ToUtf16(Substitute(folder.get<std::string>(), identity)));
      std::string why;
      if (!host || !MakeFolderInRoot(root, *host, &why)) {
        *error = "cannot create folder " + folder.get<std::string>() + ": " + why;
        return false;
      }
    }
  }
  if (profile.contains("files")) {
    for (const auto& [path, file_entry] : profile["files"].items()) {
      // Either the text itself or {"content": text, "executable": true}.
      const bool executable = file_entry.is_object() && file_entry.value("executable", false);
      const std::string content = file_entry.is_object()
                                      ? file_entry.at("content").get<std::string>()
                                      : file_entry.get<std::string>();
      const auto host = MapWindowsPath(root, Utf8ToUtf16(Substitute(path, identity)));
      std::string why;
      if (!host || !WriteFileInRoot(root, *host, Substitute(content, identity), executable, &why)) {
        *error = "cannot write file " + path + ": " + why;
        return false;
      }
    }
  }
  return true;
}

// "pe_files": Windows path to {"version": "a.b.c.d", "bits": 32 or 64,
// "exports": [names]}. Each becomes a real DLL image with that version
// resource and export table (kernel32.dll, whose version tells which Windows
// runs and whose exports tell which system functions that Windows offers).
bool ApplyPeFiles(const Json& profile, const ProfileIdentity& identity,
                  const std::filesystem::path& root, std::string* error) {
  if (!profile.contains("pe_files")) return true;
  for (const auto& [path, pe_entry] : profile["pe_files"].items()) {
    PeVersionResource version;
    const int bits = pe_entry.value("bits", 32);
    if (!ParseFourPartVersion(pe_entry.value("version", ""), version.file_version_ms,
                              version.file_version_ls) ||
        (bits != 32 && bits != 64)) {
      *error = "bad version file " + path + " in machine profile";
      return false;
    }
    version.product_version_ms = version.file_version_ms;
    version.product_version_ls = version.file_version_ls;
    version.language = 0x0409;  // system files carry an English (US) version resource
    PeImageOptions options;
    options.pe32_plus = bits == 64;
    options.versions.push_back(version);
    if (pe_entry.contains("exports")) {
      if (!pe_entry["exports"].is_array()) {
        *error = "bad export list of " + path + " in machine profile";
        return false;
      }
      for (const auto& name : pe_entry["exports"]) {
        if (!name.is_string()) {
          *error = "bad export list of " + path + " in machine profile";
          return false;
        }
        options.exports.push_back(name.get<std::string>());
      }
      const std::size_t slash = path.find_last_of('\\');
      options.module_name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    const auto host = MapWindowsPath(root, Utf8ToUtf16(Substitute(path, identity)));
    std::string why;
    if (!host || !WriteFileInRoot(root, *host, BuildPeImage(options), false, &why)) {
      *error = "cannot write file " + path + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<MachineProfileInfo> ListMachineProfiles() {
  std::vector<MachineProfileInfo> list;
  for (const std::string_view name : kPublicProfiles) {
    std::string error;
    const auto json = LoadProfileJson(name, &error);
    list.push_back({std::string(name), json ? json->value("description", "") : error});
  }
  return list;
}

bool ReadProfileArchitecture(std::string_view profile, ProfileArchitecture& out,
                             std::string* error) {
  std::vector<Json> chain;
  if (!CollectProfiles(profile, 0, chain, error)) return false;
  for (const auto& json : chain) {
    out.machine_is_64bit = json.value("machine_is_64bit", out.machine_is_64bit);
    out.process_is_32bit = json.value("process_is_32bit", out.process_is_32bit);
  }
  return true;
}

bool ApplyMachineProfile(std::string_view profile, const ProfileIdentity& identity,
                         const std::filesystem::path& root, Registry& registry,
                         std::string* error) {
  std::vector<Json> chain;
  if (!CollectProfiles(profile, 0, chain, error)) return false;
  try {
    for (const auto& json : chain) {
      if (!ApplyFiles(json, identity, root, error) || !ApplyPeFiles(json, identity, root, error)) {
        return false;
      }
    }
    const Win32Error status = registry.RunInTransaction([&] {
      for (const auto& json : chain) {
        if (!json.contains("registry")) continue;
        const Win32Error applied = ApplyRegistry(json["registry"], identity, registry, error);
        if (applied != Win32Error::kSuccess) return applied;
      }
      return Win32Error::kSuccess;
    });
    return status == Win32Error::kSuccess;
  } catch (const Json::exception& e) {
    // A value of the wrong JSON kind in a profile.
    *error =
        std::string("machine profile \"") + std::string(profile) + "\" is damaged: " + e.what();
    return false;
  }
}

}  // namespace Zerapet::Platform
