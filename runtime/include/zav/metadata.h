#pragma once

// The files a project embeds in its program (corvane_embed_metadata of the
// SDK's CMake package, e.g. the achievement icons below metadata/icons).
// Compiled with the compiler of generated code.

#include <cstddef>
#include <string_view>

namespace zav::metadata {

struct EmbeddedFile {
  const char* name;  // the prefix, "/" and the path below the embedded folder, e.g. "icons/1.png"
  const unsigned char* data;
  std::size_t size;
};

// Called by the sources that corvane_embed_metadata generates, before main.
// The files must live as long as the program.
void RegisterEmbeddedFiles(const EmbeddedFile* files, std::size_t count);

// The embedded file of that name, or null.
const EmbeddedFile* FindEmbeddedFile(std::string_view name);

}  // namespace zav::metadata
