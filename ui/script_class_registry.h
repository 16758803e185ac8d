// The script classes the program itself provides to the page's "getCom":
// class identifier -> factory. A name is resolved as COM resolves it: text
// in braces is a class identifier, anything else a programmatic identifier
// looked up under HKEY_CLASSES_ROOT\<ProgID>\CLSID of the current
// environment's registry.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/variant.h"

namespace Zerapet::UI {

using ScriptObjectFactory = std::function<ScriptObjectRef()>;

class ScriptClassRegistry {
 public:
  // The process's registry of classes (none registered at start).
  static ScriptClassRegistry& Instance();

  // `clsid` in braces ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", any case).
  // False when it is not a class identifier.
  bool Register(std::u16string_view clsid, ScriptObjectFactory factory);
  void Unregister(std::u16string_view clsid);

  // The object of the class named by a class identifier or a programmatic
  // identifier; null when the name cannot be resolved, nothing is
  // registered under the class or the factory makes nothing.
  ScriptObjectRef Create(std::u16string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::u16string, ScriptObjectFactory> factories_;  // key: canonical CLSID
};

// The canonical (upper-case, braced) form of a class identifier; nothing
// when the text is not one.
std::optional<std::u16string> CanonicalClassId(std::u16string_view text);
// HKEY_CLASSES_ROOT\<prog_id>\CLSID's default value in the current
// environment, as a canonical class identifier.
std::optional<std::u16string> ClassIdFromProgId(std::u16string_view prog_id);

}  // namespace Zerapet::UI
