// xdvdfs-image DESCRIPTION OUTPUT: writes the disc image that the text
// description (see FORMAT.md) describes.
#include <fstream>
#include <iostream>
#include <sstream>

#include "description.h"
#include "writer.h"

// The exit status is 2 for a wrong argument count, 1 when reading, parsing or writing fails, and 0
// on success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: xdvdfs-image DESCRIPTION OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "xdvdfs-image: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The temporary string lives until the call returns, and the description keeps its own strings,
  // so nothing refers to it afterwards.
  const auto description = xdvdfs_image::parse_description(text.str());
  if (!description) {
    std::cerr << "xdvdfs-image: " << argv[1] << ": " << description.error() << "\n";
    return 1;
  }
  if (const auto written = xdvdfs_image::write_image(*description, argv[2]); !written) {
    std::cerr << "xdvdfs-image: " << written.error() << "\n";
    return 1;
  }
  return 0;
}
