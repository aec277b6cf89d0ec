/*
 * Wraps the few console queries and settings that differ between Windows and POSIX systems.
 */
#include "zav/platform/console.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zav::platform::console {

bool is_tty(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

bool set_utf8_output_codepage() {
#ifdef _WIN32
  return SetConsoleOutputCP(CP_UTF8) != 0;
#else
  return true;
#endif
}

bool enable_ansi_escapes(std::FILE* stream) {
#ifdef _WIN32
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  // GetConsoleMode fails for output redirected to a file or pipe, so such streams get no escapes.
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  // Adds the flag to the current mode, leaving the other settings alone.
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
  // Nothing needs switching on here, so being a terminal decides.
  return is_tty(stream);
#endif
}

}  // namespace zav::platform::console
