// The key's commands (ISO 7816-4 style APDUs) over any APDU channel. Each
// answers a code of key_result.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "lgvlmdetect/apdu_channel.h"

namespace Zerapet::LgVlmDetect {

// READ BINARY moves at most this many bytes per command.
inline constexpr std::size_t kReadChunkLength = 144;
// Names of dedicated files are cut to this length.
inline constexpr std::size_t kMaxDfNameLength = 16;

int SelectMasterFile(IApduChannel& channel);
int SelectByName(IApduChannel& channel, std::span<const std::uint8_t> name);
int SelectFile(IApduChannel& channel, std::uint16_t file_id);

// Reads destination.size() bytes of the selected transparent file from
// `offset` in chunks of kReadChunkLength. A chunk that delivers fewer bytes
// than asked ends the read with success (the rest of `destination` is left
// as it was); a chunk that delivers more is an unexpected answer. A read
// past offset 0xFFFF cannot be expressed and is refused the same way.
int ReadBinary(IApduChannel& channel, std::size_t offset, std::span<std::uint8_t> destination);

// The key ID as text (HyphenatedHex of its 16 bytes); a key that does not
// support the command (6D00) has the ID of sixteen zero bytes.
int ReadKeyId(IApduChannel& channel, std::string& text);
// The single lock-state byte.
int ReadLockState(IApduChannel& channel, std::uint8_t& state);

}  // namespace Zerapet::LgVlmDetect
