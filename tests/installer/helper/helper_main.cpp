/*
 * Converts the platform's native arguments to text and returns run_helper's result as exit code.
 */
#include "helper_main.h"

#include "util/text.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run_helper(installer::arguments_text(argc, argv)); }
#else
int main(int argc, char** argv) { return run_helper(installer::arguments_text(argc, argv)); }
#endif
