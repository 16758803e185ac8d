// Loads arbitrary bytes and walks every element, reading every attribute and
// every text, checking the reader's own promises along the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xml/xml_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadEverything(const Zerapet::Xml::XmlReader& reader) {
  const std::string_view name = reader.ReadName();
  Check(!name.empty());
  std::string attribute_name;
  std::string value;
  std::string first_value;
  for (std::size_t index = 0; reader.ReadAttributeAt(index, attribute_name, value); ++index) {
    // ReadAttribute answers the first attribute of a name.
    Check(reader.ReadAttribute(attribute_name, first_value));
    if (index == 0) Check(first_value == value);
  }
  std::string text;
  reader.ReadText(text);
  Check(text == reader.ReadText());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Zerapet::Xml::XmlReader reader;
  const bool well_formed = reader.Load(input);
  Check(well_formed == reader.problems().empty());
  for (const Zerapet::Xml::XmlProblem& problem : reader.problems()) {
    Check(problem.offset <= size);
  }

  // Depth-first walk with the cursor: step into every element found, step
  // out when a level has no more elements.
  std::size_t visited = 0;
  while (true) {
    if (reader.FindNext()) {
      ReadEverything(reader);
      ++visited;
      Check(reader.Enter());
    } else if (!reader.Leave()) {
      break;
    }
  }
  Check(visited == reader.element_count());

  // Find by name agrees with the walk for the top-level element.
  reader.Reset();
  if (reader.FindNext()) {
    const std::string name(reader.ReadName());
    reader.Reset();
    Check(reader.Find(name));
    Check(reader.ReadName() == name);
  }

  // The owning form answers the same.
  Zerapet::Xml::XmlReader owner;
  Check(owner.Load(std::string(input)) == well_formed);
  Check(owner.problems().size() == reader.problems().size());
  return 0;
}
