// Reads the launcher's options window through the Windows API, for the
// window tests: run under wine beside the launcher, it prints what a person
// would see as lines of text.
//
//   window_probe wait TEXT MS   waits for the options window whose title
//                               holds TEXT, then prints its report
//   window_probe box MS         waits for a message box and prints its text
//   window_probe resources EXE  prints the program file's icon group and
//                               manifest resources
//   window_probe dpi TEXT DPI X Y
//                               tells the options window whose title holds
//                               TEXT that it moved to a monitor of that DPI,
//                               suggesting a 100 by 100 frame at X, Y
//   window_probe frame-size DPI W H
//                               prints the frame size of a window of the
//                               options window's style with a W by H client
//                               area at that DPI
//
// The report: "title T", "dpi N", "client W H", "origin X Y" (the client
// area's top left on the screen), "frame X Y W H" (the window's frame),
// "focus ID", "comctl32 PATH" (the common
// controls the window's process loaded), and per child control
// "control ID CLASS VISIBLE ENABLED X Y W H SELECTION TEXT" in client
// coordinates. Exit status 1 when the wait times out.
#include <windows.h>
#include <psapi.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/win32/wide.h"

namespace {

using launcher::narrow;

std::string text_of(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return narrow(text);
}

std::string class_of(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return narrow(name);
}

struct Found {
  std::wstring title_part;
  HWND window = nullptr;
};

BOOL CALLBACK find_options(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
  if (class_of(window) != "Tovin2PcLauncher" || !IsWindowVisible(window)) return TRUE;
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  if (std::wstring(title).find(found->title_part) == std::wstring::npos) return TRUE;
  found->window = window;
  return FALSE;
}

BOOL CALLBACK find_box(HWND window, LPARAM param) {
  if (class_of(window) != "#32770" || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(param) = window;
  return FALSE;
}

HWND options_window(const std::wstring& title_part) {
  Found found{title_part};
  EnumWindows(find_options, reinterpret_cast<LPARAM>(&found));
  return found.window;
}

BOOL CALLBACK report_child(HWND child, LPARAM param) {
  const HWND parent = reinterpret_cast<HWND>(param);
  if (GetParent(child) != parent) return TRUE;
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  const std::string kind = class_of(child);
  long selection = -1;
  std::string text = text_of(child);
  if (kind == "ComboBox") {
    selection = static_cast<long>(SendMessageW(child, CB_GETCURSEL, 0, 0));
    std::wstring item(256, L'\0');
    const LRESULT length = SendMessageW(child, CB_GETLBTEXT, selection, reinterpret_cast<LPARAM>(item.data()));
    text = length > 0 ? narrow(item.substr(0, static_cast<size_t>(length))) : "";
  }
  std::printf("control %d %s %d %d %ld %ld %ld %ld %ld %s\n", GetDlgCtrlID(child), kind.c_str(),
              IsWindowVisible(child) ? 1 : 0, IsWindowEnabled(child) ? 1 : 0, rect.left, rect.top,
              rect.right - rect.left, rect.bottom - rect.top, selection, text.c_str());
  return TRUE;
}

// The common controls library that the window's process has loaded.
std::string comctl32_of(HWND window) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
  if (!process) return "?";
  HMODULE modules[512];
  DWORD bytes = 0;
  std::string found = "none";
  if (EnumProcessModules(process, modules, sizeof modules, &bytes)) {
    for (DWORD i = 0; i < bytes / sizeof(HMODULE); ++i) {
      wchar_t path[MAX_PATH] = {};
      GetModuleFileNameExW(process, modules[i], path, MAX_PATH);
      std::string text = narrow(path);
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (text.ends_with("\\comctl32.dll")) found = text;
    }
  }
  CloseHandle(process);
  return found;
}

void report(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  GetGUIThreadInfo(thread, &gui);
  std::printf("title %s\n", text_of(window).c_str());
  std::printf("dpi %u\n", GetDpiForWindow(window));
  std::printf("client %ld %ld\n", client.right, client.bottom);
  std::printf("origin %ld %ld\n", origin.x, origin.y);
  RECT frame{};
  GetWindowRect(window, &frame);
  std::printf("frame %ld %ld %ld %ld\n", frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
  std::printf("focus %d\n", gui.hwndFocus ? GetDlgCtrlID(gui.hwndFocus) : 0);
  std::printf("comctl32 %s\n", comctl32_of(window).c_str());
  EnumChildWindows(window, report_child, reinterpret_cast<LPARAM>(window));
}

BOOL CALLBACK print_static(HWND child, LPARAM) {
  if (class_of(child) == "Static" && GetDlgCtrlID(child) == 0xFFFF) std::printf("text %s\n", text_of(child).c_str());
  return TRUE;
}

#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

std::string_view resource(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  const HRSRC found = FindResourceExW(module, type, name, language);
  if (!found) return {};
  return {static_cast<const char*>(LockResource(LoadResource(module, found))), SizeofResource(module, found)};
}

// "icons SIZE/BITS/FORMAT ..." of icon group 1 in US English, and
// "manifest BYTES".
int print_resources(const wchar_t* program) {
  const HMODULE module = LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return 1;
  const WORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  const std::string_view group = resource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(1), english);
  std::printf("icons");
  if (group.size() >= 6) {
    const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
    for (WORD i = 0; i < count && 6 + (i + 1) * sizeof(IconGroupEntry) <= group.size(); ++i) {
      const auto* entry = reinterpret_cast<const IconGroupEntry*>(group.data() + 6 + i * sizeof(IconGroupEntry));
      const std::string_view image = resource(module, RT_ICON, MAKEINTRESOURCEW(entry->id), english);
      std::printf(" %d/%d/%s", entry->width == 0 ? 256 : entry->width, entry->bits,
                  image.starts_with("\x89PNG") ? "png" : "other");
    }
  }
  std::printf("\nmanifest %zu\n", resource(module, RT_MANIFEST, MAKEINTRESOURCEW(1), english).size());
  return 0;
}

// Sends WM_DPICHANGED as Windows does when a window moves to a monitor of
// another DPI. Its suggested frame is passed by address, so the rectangle
// is put at one address that is free in both processes: the window's
// process reads it there whether or not the message is copied across.
int send_dpi_change(HWND window, unsigned dpi, LONG x, LONG y) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_id);
  if (!process) return 1;
  const RECT suggested{x, y, x + 100, y + 100};
  void* shared = nullptr;
  for (uintptr_t address = 0x60000000; address < 0x70000000 && !shared; address += 0x100000) {
    void* local = VirtualAlloc(reinterpret_cast<void*>(address), sizeof suggested, MEM_RESERVE | MEM_COMMIT,
                               PAGE_READWRITE);
    if (!local) continue;
    if (VirtualAllocEx(process, local, sizeof suggested, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) == local &&
        WriteProcessMemory(process, local, &suggested, sizeof suggested, nullptr)) {
      shared = local;
    } else {
      VirtualFree(local, 0, MEM_RELEASE);
    }
  }
  CloseHandle(process);
  if (!shared) return 1;
  *static_cast<RECT*>(shared) = suggested;
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(shared));
  return 0;
}

template <typename Poll>
bool wait_for(DWORD timeout, Poll&& poll) {
  const DWORD start = GetTickCount();
  while (!poll()) {
    if (GetTickCount() - start > timeout) return false;
    Sleep(50);
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"wait" && argc == 4) {
    HWND window = nullptr;
    if (!wait_for(_wtoi(argv[3]), [&] { return (window = options_window(argv[2])) != nullptr; })) return 1;
    Sleep(300);  // let it finish painting
    report(window);
    return 0;
  }
  if (command == L"box" && argc == 3) {
    HWND box = nullptr;
    if (!wait_for(_wtoi(argv[2]), [&] { return EnumWindows(find_box, reinterpret_cast<LPARAM>(&box)), box; })) {
      return 1;
    }
    std::printf("title %s\n", text_of(box).c_str());
    EnumChildWindows(box, print_static, 0);
    return 0;
  }
  if (command == L"resources" && argc == 3) return print_resources(argv[2]);
  if (command == L"dpi" && argc == 6) {
    const HWND window = options_window(argv[2]);
    if (!window) return 1;
    return send_dpi_change(window, static_cast<unsigned>(_wtoi(argv[3])), _wtoi(argv[4]), _wtoi(argv[5]));
  }
  if (command == L"frame-size" && argc == 5) {
    RECT frame{0, 0, _wtoi(argv[3]), _wtoi(argv[4])};
    AdjustWindowRectExForDpi(&frame, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, FALSE, 0,
                             static_cast<UINT>(_wtoi(argv[2])));
    std::printf("%ld %ld\n", frame.right - frame.left, frame.bottom - frame.top);
    return 0;
  }
  std::fprintf(stderr, "usage: window_probe wait TEXT MS | box MS | resources EXE | dpi TEXT DPI X Y | "
                       "frame-size DPI W H\n");
  return 2;
}
