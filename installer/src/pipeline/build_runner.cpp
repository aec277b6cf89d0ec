/*
 * Runs a child process and follows its two output pipes with one reader thread each. The readers
 * share the log file and the error totals, each behind its own lock, and keep their line splitting
 * and text buffers to themselves. The calling thread writes the log's first line, starts the
 * child, joins both readers, then collects the exit code and builds the message from the totals.
 */
#include "pipeline/build_runner.h"

#include <system_error>
#include <thread>

#include "pipeline/build_output.h"
#include "util/console.h"
#include "util/files.h"

namespace installer {

namespace fs = std::filesystem;

void scan_build_output(platform::InputFile pipe, std::shared_ptr<BuildLog> log, std::shared_ptr<ErrorLines> errors) {
  // The lines of one read go out together: one log write, one console
  // text, one count.
  std::string log_text;
  std::string console_text;
  uint64_t error_count = 0;
  bool lnk1104 = false;
  // Only fills the local strings and counters; nothing shared is touched until hand_on runs.
  const auto on_line = [&](std::string_view bytes) {
    const BuildLineKind kind = scan_build_line(bytes, log_text, console_text);
    if (kind == BuildLineKind::error || kind == BuildLineKind::lnk1104_error) ++error_count;
    if (kind == BuildLineKind::lnk1104_error) lnk1104 = true;
  };
  const auto hand_on = [&] {
    if (!log_text.empty()) {
      const std::lock_guard hold(log->lock);
      (void)log->file.write(log_text);  // a failed log write still shows and counts the line
    }
    if (!console_text.empty()) print(console_text);
    if (error_count > 0) {
      // The two locks are taken one after the other and never together, so the readers cannot
      // deadlock on them.
      const std::lock_guard hold(errors->lock);
      errors->count += error_count;
      // Once set, the flag stays set, whichever reader saw the line.
      errors->lnk1104 = errors->lnk1104 || lnk1104;
    }
    // Without this reset the next batch would log, print and count the same lines again.
    log_text.clear();
    console_text.clear();
    error_count = 0;
  };

  LineSplitter splitter;
  char buffer[8192];
  while (true) {
    const auto n = pipe.read(buffer);
    if (!n || *n == 0) break;
    splitter.feed(std::string_view(buffer, *n), on_line);
    hand_on();
  }
  // The last line may lack a line end and would otherwise be lost.
  splitter.finish(on_line);
  hand_on();
}

Result<> run_logged(ProcessCommand command, const fs::path& log_path) {
  const std::string display = command_line_text(command);
  const fs::path parent = log_path.parent_path();
  if (!parent.empty()) {
    if (auto made = creating_dir_error.wrap(create_dir_all(parent), parent); !made) return made;
  }
  // Not make_shared: its control block compares type ids, and mingw's
  // static libstdc++ then defines type_info::operator== a second time.
  const std::shared_ptr<BuildLog> log(new BuildLog);
  auto created = creating_output_error.wrap(platform::create_output(log_path), log_path);
  if (!created) return std::unexpected(std::move(created.error()));
  log->file = std::move(*created);
  {
    const std::lock_guard hold(log->lock);
    // Written before the child starts, so the command is the first line of the log.
    if (auto written = log->file.write("$ " + display + "\n"); !written) {
      return std::unexpected(std::move(written.error().text));
    }
  }

  command.stdout_mode = StdioMode::pipe;
  command.stderr_mode = StdioMode::pipe;
  auto child = platform::start_process(command);
  if (!child) return std::unexpected(spawn_error(child.error(), display));

  const std::shared_ptr<ErrorLines> errors(new ErrorLines);
  std::thread output_reader;
  std::thread error_reader;
  std::string thread_failure;
  // Starting a thread can throw. If only the second fails, the first is already running and must
  // still be joined below, since destroying a joinable thread ends the program.
  try {
    output_reader = std::thread(scan_build_output, std::move(child->output), log, errors);
    error_reader = std::thread(scan_build_output, std::move(child->error), log, errors);
  } catch (const std::system_error& failure) {
    // Without its reader a pipe is closed, so that the child is not left
    // blocked on it.
    thread_failure = failure.what();
    child->output = platform::InputFile();
    child->error = platform::InputFile();
  }
  // A reader returns when its pipe ends, so after both joins all output is logged and the totals
  // are final. A thread that never started is not joinable.
  if (output_reader.joinable()) output_reader.join();
  if (error_reader.joinable()) error_reader.join();

  const auto code = child->wait();
  if (!code) return std::unexpected(std::move(code.error().text));
  // Leaves the progress line, which ends without a line break, so that the next text does not
  // overwrite it.
  print("\n");
  // Reported only after the child has been waited for, and ahead of its exit code, which may
  // merely reflect the closed pipes.
  if (!thread_failure.empty()) return std::unexpected("could not start a reader thread: " + thread_failure);
  if (*code == 0) return {};
  const std::lock_guard hold(errors->lock);
  std::string message = "build failed (" + std::to_string(errors->count) + " error line(s)); full log: " +
                        path_text(log_path);
  if (errors->lnk1104) {
    message += "\n    LNK1104 usually means the game is still running -- close it and run the installer again.";
  }
  return std::unexpected(std::move(message));
}

}  // namespace installer
