#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace installer::platform {

// The reparse data (REPARSE_DATA_BUFFER with the mount-point tag) that
// makes an empty folder a junction to the absolute folder `target`
// ("C:\games\disc" or "\\?\C:\games\disc"): the substitute name is the
// target in the object-manager form "\??\C:\games\disc", the print name
// the target as people write it. Nothing when the names do not fit the
// 16 KiB a reparse point can hold, or when the target is not an absolute
// path on a drive or share.
std::optional<std::string> mount_point_reparse_data(std::u16string_view target);

}  // namespace installer::platform
