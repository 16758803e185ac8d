// vlmctl xml FILE: tells whether a file is well-formed XML as the
// assistant's reader sees it, listing every problem it finds.
#include <ostream>
#include <string>

#include "common/error_codes.h"
#include "platform/file_io.h"
#include "tools/vlmctl/vlmctl_context.h"
#include "xml/xml_reader.h"

namespace Zerapet::Vlmctl {
namespace {

// One line per problem:
//   lone_end_tag element=b offset=12
//   unterminated_tag_syntax markup=comment element= offset=40
void PrintProblem(std::ostream& out, const Xml::XmlProblem& problem) {
  out << problem.name;
  if (!problem.markup.empty()) out << " markup=" << problem.markup;
  out << " element=" << problem.element << " offset=" << problem.offset << "\n";
}

}  // namespace

int RunXmlCommand(Context& context, Arguments args) {
  if (args.size() != 1) {
    context.err() << "usage: vlmctl xml FILE\n";
    return 2;
  }
  std::string text;
  const HResult read = Platform::ReadWholeFile(args[0], Platform::file_attribute::kNormal, text);
  if (Failed(read)) {
    context.err() << "vlmctl xml: cannot read " << args[0] << "\n";
    return 2;
  }
  Xml::XmlReader reader;
  if (reader.Load(std::move(text))) {
    context.out() << "well-formed\n";
    return 0;
  }
  for (const Xml::XmlProblem& problem : reader.problems()) PrintProblem(context.out(), problem);
  if (reader.problems().empty()) context.out() << "not well-formed\n";
  return 1;
}

}  // namespace Zerapet::Vlmctl
