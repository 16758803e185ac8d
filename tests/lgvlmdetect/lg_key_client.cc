// A second process using the key library: loads it from the path given and
// runs CheckKeyCertDate COUNT times, printing each result and date.
//   lg_key_client LIBRARY COUNT
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/utf.h"
#include "lgvlmdetect/lgvlmdetect.h"
#include "platform/shared_library.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lg_key_client LIBRARY COUNT\n";
    return 2;
  }
  auto library = Zerapet::Platform::SharedLibrary::Load(Zerapet::Utf8ToUtf16(argv[1]));
  if (!library) {
    std::cerr << "cannot load " << argv[1] << "\n";
    return 2;
  }
  const auto cert_date =
      reinterpret_cast<CheckKeyCertDateFunction>(library->Find("CheckKeyCertDate"));
  if (cert_date == nullptr) return 2;
  const int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    char date[128] = {};
    const int result = cert_date(date);
    std::cout << result << " " << date << "\n";
  }
  return 0;
}
