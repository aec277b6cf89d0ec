// The entry of tovin2-installer: the arguments as UTF-8 text, then the
// installer's own entry.
#include <string>
#include <vector>

#include "installer_main.h"
#include "text.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg = argv[i];
    args.push_back(installer::utf16_to_utf8_lossy(std::u16string(arg.begin(), arg.end())));
  }
  return installer::installer_main(args);
}
#else
int main(int argc, char** argv) { return installer::installer_main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
