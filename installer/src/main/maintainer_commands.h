#pragma once

#include "main/options.h"
#include "util/error_context.h"

// The commands for the port's maintainers: make-patches rebuilds the
// patch set from a development tree, export copies the publishable tree,
// package writes the one-file setup program.
namespace installer {

Result<> make_patches_command(const InstallerContext& context);
Result<> export_command(const InstallerContext& context);
Result<> package_command(const InstallerContext& context);

}  // namespace installer
