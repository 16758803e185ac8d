// File checks (type "file"): a file must exist with the required version or
// digest; the fix downloads it from the entry's "remote" address.
#pragma once

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

class CheckFixFile : public ICheckFix {
 public:
  // -2 missing, 1 other version or digest, 2 as required; the entry's text
  // is a path whose %VARIABLES% are expanded.
  CheckResult Check(ConfigEntry& entry) override;
  // Downloads "remote" (made absolute against the document's base) to the
  // target's name with ".download" appended, verifies it against "md5" and
  // "sha1" (without either, only an https download is trusted) and puts it
  // in the target's place (ReplaceFile). 2 when placed or queued for the
  // next restart; -1 without "remote", or for an address other than http(s),
  // an address or target path that climbs with "..", or a target that is
  // not a plain file path on a drive (device names, streams, "\\.\"); -2
  // when the download fails, the server answers 400 or above, the file
  // fails its verification or cannot be placed.
  CheckResult Fix(ConfigEntry& entry) override;
};

}  // namespace Zerapet::Assistant
