/*
 * Packs a guest image and a run table into a static PowerPC ELF and runs it under qemu. The build
 * writes an assembler source that pulls both files in, assembles it, then links the object with
 * the guest driver's objects at fixed addresses. The first step that fails ends the build with its
 * error.
 */
#include "e2e/guest_program.h"


#include "assembler.h"
#include "e2e/drivers/e2e_layout.h"
#include "zav/error_codes.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kToolTimeout = 60s;
constexpr auto kRunTimeout = 60s;

}  // namespace

zav::Expected<fs::path> BuildGuestProgram(const Tools& tools, const fs::path& image, uint32_t image_base,
                                          const fs::path& runs, const fs::path& dir) {
  const fs::path source = dir / "guest_data.s";
  // The image section is both writable and executable, because its code runs in place and its data
  // may change. The window is nobits, so it takes address space but no room in the file.
  const std::string data = fmt::format(
      "\t.section .e2eimage,\"awx\",@progbits\n\t.incbin {}\n"
      "\t.section .e2eruns,\"a\",@progbits\n\t.incbin {}\n"
      "\t.section .e2ewindow,\"aw\",@nobits\n\t.space {}\n",
      zav::fixture::AssemblerQuoted(image), zav::fixture::AssemblerQuoted(runs), E2E_WINDOW_SIZE);
  if (auto written = zav::fixture::WriteText(source, data); !written) return std::unexpected(written.error());
  const fs::path object = dir / "guest_data.o";
  if (auto done = gt::RunTool({tools.gcc, "-c", "-o", object.string(), source.string()}, kToolTimeout); !done) {
    return std::unexpected(done.error());
  }
  const fs::path program = dir / "guest.elf";
  // Each section gets a fixed start, since the image's code and the driver rely on absolute
  // addresses. The writable, executable image would otherwise draw the linker's RWX warning.
  std::vector<std::string> argv = {tools.linker, "-m", "elf32ppc", "-static", "--no-warn-rwx-segments",
                                   "-e", "_start",
                                   fmt::format("--section-start=.text=0x{:X}", E2E_DRIVER_BASE),
                                   fmt::format("--section-start=.e2eruns=0x{:X}", E2E_RUNS_BASE),
                                   fmt::format("--section-start=.e2ewindow=0x{:X}", E2E_WINDOW_BASE),
                                   fmt::format("--section-start=.e2eimage=0x{:X}", image_base),
                                   "-o", program.string(), object.string()};
  argv.insert(argv.end(), tools.guest_driver.begin(), tools.guest_driver.end());
  if (auto done = gt::RunTool(argv, kToolTimeout); !done) return std::unexpected(done.error());
  return program;
}

zav::Expected<gt::ProcessResult> RunGuestProgram(const Tools& tools, const fs::path& program) {
  // -B shifts guest memory within the host process: guest 0x82000000 sits at host 0x282000000.
  return gt::RunProcess({tools.qemu, "-cpu", "7400", "-B", "0x200000000", program.string()}, kRunTimeout);
}

}  // namespace e2e
