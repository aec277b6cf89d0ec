/*
 * Builds a one-file installer by streaming a stub, the named payload files and a closing trailer
 * into a single output. All checks on the stub, the entry names and the output path come first,
 * because creating the output may destroy whatever stood there. After that everything passes
 * through one buffered writer, in exactly the order a reader expects. The payload length is summed
 * while the entries are written and goes into the trailer, so no seeking back is needed.
 */
#include "main/setup_payload.h"

#include <memory>
#include <optional>

#include "pipeline/game_link.h"
#include "platform/platform.h"
#include "util/files.h"
#include "util/path_rules.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

constexpr size_t kBufferSize = 1 << 20;

// The lowest byte comes first: 300 in 4 bytes becomes 2C 01 00 00. Bits above the given width are
// dropped.
std::string little_endian(uint64_t value, int bytes) {
  std::string out(static_cast<size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) out[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Walks from the last byte to the first, so each shift makes room for a less significant byte: 2C
// 01 gives 0x01, then 0x012C, which is 300.
uint64_t read_little_endian(std::string_view bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// A setup file made earlier: the magic at the end, and a payload length
// that fits inside the file.
bool carries_payload(std::string_view stub) {
  // The size test must come first, since the subtraction below would wrap around for a shorter
  // file.
  if (stub.size() < kPayloadTrailerSize || !stub.ends_with(kPayloadMagic)) return false;
  // The length field is the first 8 bytes of the trailer. In a file of 1000 bytes a length up to
  // 976 is believed; a larger one means the magic is there by chance.
  return read_little_endian(stub.substr(stub.size() - kPayloadTrailerSize, 8)) <= stub.size() - kPayloadTrailerSize;
}

// Whether the output, when it exists already, is the stub or one of the
// files to pack: writing it would destroy what is being read.
std::optional<fs::path> overwritten_input(const fs::path& stub, std::span<const PayloadEntry> entries,
                                          const fs::path& out) {
  // With nothing at the output path there is nothing to destroy, and the comparisons can be
  // skipped.
  if (!platform::file_type(out)) return std::nullopt;
  const fs::path target = full_path(out);
  if (same_path(full_path(stub), target)) return stub;
  for (const PayloadEntry& entry : entries) {
    if (same_path(full_path(entry.source), target)) return entry.source;
  }
  return std::nullopt;
}

// The output through a buffer of 1 MiB.
class BufferedOutput {
 public:
  explicit BufferedOutput(platform::OutputFile file) : file_(std::move(file)), buffer_(new char[kBufferSize]) {}

  SysResult<> write(std::string_view bytes) {
    while (!bytes.empty()) {
      // Flushing only when more bytes are waiting means a buffer that has just become full stays
      // in memory until the next write, space or close.
      if (used_ == kBufferSize) {
        if (auto flushed = flush(); !flushed) return flushed;
      }
      const size_t take = std::min(bytes.size(), kBufferSize - used_);
      std::copy_n(bytes.data(), take, buffer_.get() + used_);
      used_ += take;
      bytes.remove_prefix(take);
    }
    return {};
  }

  // Room for reading straight into the buffer; flushes when it is full.
  SysResult<std::span<char>> space() {
    if (used_ == kBufferSize) {
      if (auto flushed = flush(); !flushed) return std::unexpected(std::move(flushed.error()));
    }
    return std::span<char>(buffer_.get() + used_, kBufferSize - used_);
  }
  // To be called after filling the start of the span from space(), with no more than that span's
  // size; otherwise used_ would pass the end of the buffer.
  void commit(size_t bytes) { used_ += bytes; }

  SysResult<> flush() {
    if (auto written = file_.write(std::string_view(buffer_.get(), used_)); !written) return written;
    used_ = 0;
    return {};
  }

  // There is no flushing destructor, so whatever is still buffered reaches the file only through
  // this call.
  SysResult<> close() {
    if (auto flushed = flush(); !flushed) return flushed;
    return file_.close();
  }

 private:
  platform::OutputFile file_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

// Streams one file into the output after its record head; its size.
Result<uint64_t> write_entry(BufferedOutput& output, const PayloadEntry& entry) {
  auto input = opening_input_error.wrap(platform::open_input(entry.source), entry.source);
  if (!input) return std::unexpected(std::move(input.error()));
  const auto size = input->size();
  if (!size) return std::unexpected(size.error().text);
  // The size goes out before the data, so it is a promise that the copy loop below has to keep.
  const std::string head = little_endian(entry.name.size(), 4) + entry.name + little_endian(*size, 8);
  if (auto written = output.write(head); !written) return std::unexpected(written.error().text);
  uint64_t copied = 0;
  while (true) {
    // The span holds at least one byte, because space() empties a full buffer first. A read of 0
    // bytes therefore means the end of the input and not a lack of room.
    auto space = output.space();
    if (!space) return std::unexpected(space.error().text);
    const auto n = input->read(*space);
    if (!n) return std::unexpected(n.error().text);
    if (*n == 0) break;
    output.commit(*n);
    copied += *n;
    // A file that grows is refused as soon as it is longer than it was.
    if (copied > *size) break;
  }
  // Catches a file that shrank as well as one that grew. Either would leave the size in the head
  // wrong and shift every entry after it.
  if (copied != *size) return std::unexpected(path_text(entry.source) + " changed while it was being packed");
  return *size;
}

}  // namespace

Result<uint64_t> write_setup_payload(const fs::path& stub, std::span<const PayloadEntry> entries, const fs::path& out) {
  auto stub_bytes = reading_error.wrap(platform::read_file(stub), stub);
  if (!stub_bytes) return std::unexpected(std::move(stub_bytes.error()));
  if (carries_payload(*stub_bytes)) {
    return std::unexpected(path_text(stub) + " already carries a payload; use the freshly built tovin2-setup.exe");
  }
  for (const PayloadEntry& entry : entries) {
    if (const auto reason = unsafe_relative_path_reason(entry.name)) {
      return std::unexpected("refusing the payload name '" + entry.name + "': " + *reason);
    }
  }
  // Has to run before create_output, while the inputs are still intact.
  if (const auto input = overwritten_input(stub, entries, out)) {
    return std::unexpected("refusing to write the setup file over " + path_text(*input) +
                           ", which goes into it; choose another --out");
  }

  const fs::path parent = out.parent_path();
  if (!parent.empty()) {
    if (auto made = creating_dir_error.wrap(create_dir_all(parent), parent); !made) {
      return std::unexpected(std::move(made.error()));
    }
  }
  auto file = creating_output_error.wrap(platform::create_output(out), out);
  if (!file) return std::unexpected(std::move(file.error()));
  BufferedOutput output(std::move(*file));

  if (auto written = output.write(*stub_bytes); !written) return std::unexpected(written.error().text);
  uint64_t payload = 0;
  for (const PayloadEntry& entry : entries) {
    auto size = write_entry(output, entry);
    if (!size) return std::unexpected(std::move(size.error()));
    // The 12 bytes are the 4-byte name length and the 8-byte data size. A name of 5 bytes with 100
    // bytes of data adds 12 + 5 + 100 = 117.
    payload += 12 + entry.name.size() + *size;
  }
  const std::string trailer = little_endian(payload, 8) + little_endian(entries.size(), 8) + std::string(kPayloadMagic);
  if (auto written = output.write(trailer); !written) return std::unexpected(written.error().text);
  // Closing flushes the last buffered bytes, so a full disk may show only here; success is
  // reported after it.
  if (auto closed = output.close(); !closed) return std::unexpected(closed.error().text);
  return stub_bytes->size() + payload + kPayloadTrailerSize;
}

}  // namespace installer
