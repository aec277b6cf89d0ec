// Running a child with its pipes fed and drained, the same on every
// system: built on start_process.
#include <thread>

#include "platform/platform.h"

namespace installer::platform {

namespace {

void drain(InputFile& pipe, const std::function<void(std::string_view)>& sink) {
  char buffer[65536];
  while (true) {
    const auto n = pipe.read(buffer);
    if (!n || *n == 0) return;
    if (sink) sink(std::string_view(buffer, *n));
  }
}

}  // namespace

SysResult<uint32_t> run_process(const ProcessCommand& command, const StreamSinks& sinks) {
  auto child = start_process(command);
  if (!child) return std::unexpected(child.error());
  std::thread writer;
  if (child->input.is_open()) {
    writer = std::thread([&] {
      (void)child->input.write(sinks.input);
      child->input = OutputFile();
    });
  }
  // One reader per output stream, so that neither pipe can fill up and
  // stall the child; both are joined before the result is judged.
  std::thread output_reader;
  std::thread error_reader;
  if (child->output.is_open()) output_reader = std::thread([&] { drain(child->output, sinks.on_stdout); });
  if (child->error.is_open()) error_reader = std::thread([&] { drain(child->error, sinks.on_stderr); });
  for (std::thread* thread : {&writer, &output_reader, &error_reader}) {
    if (thread->joinable()) thread->join();
  }
  return child->wait();
}

}  // namespace installer::platform
