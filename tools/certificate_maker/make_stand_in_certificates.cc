// Writes stand-ins for the five older CFCA certificates that the program
// carries: the published subjects, issuers and validity periods, each signed
// by a key made here and discarded at exit. All have expired, so they vouch
// for nothing.
//
// usage: make_stand_in_certificates OUTPUT_FOLDER
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tools/certificate_maker/certificate_maker.h"

namespace {

using Zerapet::CertificateMaker::Made;
using Zerapet::CertificateMaker::Make;
using Zerapet::CertificateMaker::Request;

bool Write(const std::filesystem::path& folder, const std::string& name, const Made& made) {
  std::ofstream out(folder / (name + ".der"), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(made.der.data()),
            static_cast<std::streamsize>(made.der.size()));
  return static_cast<bool>(out);
}

Request Authority(const std::string& organization, const char* not_before, const char* not_after) {
  return Request{{{"C", "CN"}, {"O", organization}}, not_before, not_after, true};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_stand_in_certificates OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);

  const auto root = Make(Authority("CFCA Root CA", "20000612040706Z", "20200612043706Z"));
  if (!root) return EXIT_FAILURE;
  const auto policy =
      Make(Authority("CFCA Policy CA", "20000612063655Z", "20200612043706Z"), &*root);
  if (!policy) return EXIT_FAILURE;
  const auto operation =
      Make(Authority("CFCA Operation CA", "20000612074952Z", "20200612043706Z"), &*policy);
  const auto operation1 =
      Make(Authority("CFCA Operation CA1", "20030828094246Z", "20200612043706Z"), &*root);
  const auto operation2 =
      Make(Authority("CFCA Operation CA2", "20041206062937Z", "20191120160000Z"), &*root);
  if (!operation || !operation1 || !operation2) return EXIT_FAILURE;

  const bool written = Write(folder, "CFCA_Root_CA", *root) &&
                       Write(folder, "CFCA_Policy_CA", *policy) &&
                       Write(folder, "CFCA_Operation_CA", *operation) &&
                       Write(folder, "CFCA_Operation_CA1", *operation1) &&
                       Write(folder, "CFCA_Operation_CA2", *operation2);
  return written ? EXIT_SUCCESS : EXIT_FAILURE;
}
