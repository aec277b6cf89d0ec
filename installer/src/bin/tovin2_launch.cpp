// The entry of tovin2-launch, the player's options window.
#include <windows.h>

#include "launcher/win32/launcher_main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return launcher::launcher_main(); }
