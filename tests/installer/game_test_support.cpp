/*
 * Gives the game tests their inputs: disc images built from text descriptions, a context filled
 * with just a root, options and game, and facts about the host system. Failures are recorded as
 * test expectations, which do not stop the caller.
 */
#include <gtest/gtest.h>

#include "game_test_support.h"

#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "description.h"
#include "writer.h"

namespace installer::test {

fs::path make_image(const fs::path& path, std::string_view description) {
  const auto parsed = xdvdfs_image::parse_description(description);
  EXPECT_TRUE(parsed.has_value()) << parsed.error();
  // The expectation above does not leave the function, so this return keeps the missing
  // description from being dereferenced.
  if (!parsed) return path;
  fs::create_directories(path.parent_path());
  const auto written = xdvdfs_image::write_image(*parsed, path);
  EXPECT_TRUE(written.has_value()) << written.error();
  return path;
}

std::string image_description(std::string_view name) {
  std::ifstream in(fs::path(INSTALLER_TEST_IMAGES_DIR) / std::string(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

InstallerContext game_context(const fs::path& root, GameInfo game, InstallerOptions options) {
  InstallerContext context;
  context.options = std::move(options);
  context.root = root;
  context.installer = root / "installer";
  context.manifest.game = std::move(game);
  return context;
}

bool running_under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and the one of Windows does not, so finding the name is
  // enough and it is never called.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

bool make_folder_symlink(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  // The error_code overload reports a refusal by value instead of throwing, so a caller can skip
  // its test.
  fs::create_directory_symlink(target, link, ec);
  return !ec;
}

}  // namespace installer::test
