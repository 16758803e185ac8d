// Decoding of character and entity references in character data and
// attribute values.
#pragma once

#include <string>
#include <string_view>

namespace Zerapet::Xml {

// Appends `raw` to `out` with its references replaced. An '&' starts a
// reference only when the next ';' follows within nine ASCII characters;
// "&#N;" and "&#xH;" give that code point in UTF-8 (0, values beyond
// U+10FFFF and malformed numbers are left as written), other names are
// looked up with LookupHtmlEntity. Whatever is not replaced stays as written.
void AppendDecoded(std::string& out, std::string_view raw);

}  // namespace Zerapet::Xml
