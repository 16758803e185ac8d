#include "platform/environment_variables.h"

#include "platform/case_fold.h"

namespace Zerapet::Platform {

void EnvironmentVariables::Set(std::u16string_view name, std::u16string value) {
  variables_[Upcase(name)] = {std::u16string(name), std::move(value)};
}

void EnvironmentVariables::Remove(std::u16string_view name) { variables_.erase(Upcase(name)); }

std::optional<std::u16string> EnvironmentVariables::Get(std::u16string_view name) const {
  const auto found = variables_.find(Upcase(name));
  if (found == variables_.end()) return std::nullopt;
  return found->second.second;
}

std::vector<std::pair<std::u16string, std::u16string>> EnvironmentVariables::All() const {
  std::vector<std::pair<std::u16string, std::u16string>> all;
  all.reserve(variables_.size());
  for (const auto& [key, entry] : variables_) all.push_back(entry);
  return all;
}

std::u16string EnvironmentVariables::Expand(std::u16string_view text) const {
  std::u16string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find(u'%', pos);
    if (open == std::u16string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    const std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      // An unpaired percent sign and what follows stay as written.
      out.append(text.substr(open));
      break;
    }
    const std::u16string_view name = text.substr(open + 1, close - open - 1);
    const auto value = name.empty() ? std::nullopt : Get(name);
    if (value) {
      out.append(*value);
    } else {
      out.append(text.substr(open, close - open + 1));  // "%NAME%" as written
    }
    pos = close + 1;
  }
  return out;
}

ExpandResult EnvironmentVariables::Expand(std::u16string_view text,
                                          std::size_t buffer_chars) const {
  ExpandResult result;
  result.text = Expand(text);
  result.required = result.text.size() + 1;
  result.fits = result.required <= buffer_chars;
  if (!result.fits) result.text.resize(buffer_chars > 0 ? buffer_chars - 1 : 0);
  return result;
}

}  // namespace Zerapet::Platform
