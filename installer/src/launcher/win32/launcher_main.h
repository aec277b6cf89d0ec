#pragma once

namespace launcher {

// The launcher's entry: the exit code, 1 after an error shown before the
// window opens and when a settings-only window closes without Play.
int launcher_main();

}  // namespace launcher
