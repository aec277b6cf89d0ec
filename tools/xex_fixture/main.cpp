// xex-fixture DESCRIPTION OUTPUT: writes the XEX2 file that a fixture
// description asks for (format: tools/xex_fixture/FORMAT.md).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xex-fixture DESCRIPTION OUTPUT\n");
    // Wrong usage exits with 2, so a calling script can tell it from a failed build or file error,
    // which exits with 1.
    return 2;
  }
  const std::filesystem::path description_path = argv[1];
  std::ifstream input(description_path, std::ios::binary);
  if (!input) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream description;
  description << input.rdbuf();
  // The description's own folder goes along, so the paths in it do not depend on the working
  // directory.
  auto xex = zav::fixture::BuildXex(description.str(), description_path.parent_path());
  if (!xex) {
    std::fprintf(stderr, "%s: %s\n", argv[1], xex.error().message.c_str());
    return 1;
  }
  std::ofstream output(argv[2], std::ios::binary);
  output.write(reinterpret_cast<const char*>(xex->data()), static_cast<std::streamsize>(xex->size()));
  // A failed open leaves the stream in a failed state that write() does not clear, so this also
  // reports an output path that cannot be opened.
  if (!output) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
