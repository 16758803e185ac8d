// Finding the attached keys among the USB disks, and running one operation on
// a key under its device mutex. Nothing is kept between calls: every call
// lists, opens, uses and closes the devices anew.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lgvlmdetect/apdu_channel.h"

namespace Zerapet::LgVlmDetect {

// The key ID texts of the attached keys, in disk order. Disks that cannot be
// opened, are no key or do not give their key ID are passed over. kKeyOk, or
// kKeyResourceFailure when memory runs out.
int EnumerateKeyIds(std::vector<std::string>& ids);

// The device path of the first attached key whose ID is `key_id` (letter
// case aside). kKeyOk, kKeyDeviceFailure when none matches, or
// kKeyResourceFailure.
int FindKeyPath(std::string_view key_id, std::string& path);

// An operation on an open key: the channel and the key ID it was opened for.
using KeyOperation = std::function<int(IApduChannel& channel, std::string_view key_id)>;

// Finds the key, opens it, holds its device mutex while `operation` runs and
// answers the operation's result; kKeyDeviceFailure when the key is not found
// or cannot be opened, kKeyResourceFailure when the mutex cannot be had.
int RunKeyOperation(std::string_view key_id, const KeyOperation& operation);

}  // namespace Zerapet::LgVlmDetect
