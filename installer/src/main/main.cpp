// The entry of tovin2-installer.
#include "main/installer_main.h"
#include "util/text.h"

#ifdef _WIN32
// Passes the arguments, converted by arguments_text, to installer_main and returns its result as
// the exit status.
int wmain(int argc, wchar_t** argv) { return installer::installer_main(installer::arguments_text(argc, argv)); }
#else
int main(int argc, char** argv) { return installer::installer_main(installer::arguments_text(argc, argv)); }
#endif
