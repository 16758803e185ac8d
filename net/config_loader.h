// Loading the configuration document from a web address or a file into the
// process-wide model (engine/config_document.h).
#pragma once

#include <string>
#include <string_view>

#include "common/error_codes.h"

namespace Zerapet::Network {

// The built-in address of the bank's configuration document.
inline constexpr std::u16string_view kDefaultConfigUrl =
    u"https://assistant.velmorabank.com.cn/assistant/item.xml";

// Empties the model, then loads `source`:
// - an address starting with "http" (any case) is fetched; whatever the
//   fetch answers, the root attribute "base" is set to the address in the
//   machine's ANSI code page, cut after its last "/"; a failed fetch
//   answers its HRESULT;
// - anything else is a file: a Windows path ("C:\...") is read inside the
//   environment root, any other path as it is on the host; a failed read
//   answers its HRESULT.
// The bytes are parsed as UTF-8: 0 when they are a configuration document,
// E_FAIL otherwise.
HResult LoadConfigDocument(std::u16string_view source);

// The base address of a fetched document: `source` in `code_page`, up to
// and including its last "/" (the whole text when it has none).
std::string ConfigBaseAddress(std::u16string_view source, std::uint32_t code_page);

}  // namespace Zerapet::Network
