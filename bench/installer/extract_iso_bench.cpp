// extract-iso throughput against dd over the same byte ranges, in one run.
// A 2 GiB sparse disc image (eight data files of 256 MiB and the
// executable) is written with the XDVDFS writer; the installer's
// extraction copies its files, then `dd bs=4M` copies the same ranges,
// each twice, alternating, and the faster run of each counts. Peak memory
// is shown after extracting a 256 MiB image and after the 2 GiB one: it
// does not grow with the image.
//
//   extract_iso_bench [SCRATCH_FOLDER]   (default: the system's temp folder)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "description.h"
#include "iso/disc_image.h"
#include "iso/extract.h"
#include "util/child_process.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;
using installer::DiscImage;

// The image also holds default.xex, so a run copies nine files, but the throughput figures count
// the data files alone: 8 * 256 MiB = 2 GiB.
constexpr int kDataFiles = 8;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// On Linux ru_maxrss is in KiB and is the highest value since the process began: it never falls
// again, so a reading for a small load has to come before the larger load. RUSAGE_SELF leaves out
// child processes, so the dd runs add nothing to it.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// `file_bytes` is the size of one data file, so the image describes eight times as much. A failure
// ends the program, and the caller can use the returned path unchecked.
fs::path write_image(const fs::path& path, uint64_t file_bytes) {
  std::string text = "partition redump\nfile default.xex xex 0x425207D3 0x5A3E91C2 2.0.1104.3\n";
  for (int i = 0; i < kDataFiles; ++i) {
    text += "file data/part" + std::to_string(i) + ".pak size " + std::to_string(file_bytes) + " sparse\n";
  }
  const auto description = xdvdfs_image::parse_description(text);
  // A parse error is carried over into `written`, so one branch reports both kinds of failure and
  // an empty description is never dereferenced.
  const auto written = description ? xdvdfs_image::write_image(*description, path)
                                   : std::expected<void, std::string>(std::unexpected(description.error()));
  if (!written) {
    std::fprintf(stderr, "writing %s: %s\n", path.c_str(), written.error().c_str());
    std::exit(1);
  }
  return path;
}

DiscImage open_image(const fs::path& path) {
  auto image = installer::find_xdvdfs_volume(path);
  if (!image) {
    std::fprintf(stderr, "%s\n", image.error().c_str());
    std::exit(1);
  }
  // `*image` isn't a plain local name, so without std::move the whole DiscImage would be copied on
  // return.
  return std::move(*image);
}

double time_extraction(const fs::path& image_path, const fs::path& out) {
  fs::remove_all(out);
  // Opening the image and finding its files stays outside the timed part, here and in time_dd, so
  // that copying alone is compared.
  DiscImage image = open_image(image_path);
  const auto start = std::chrono::steady_clock::now();
  const auto extracted = installer::extract_disc_files(image, out, [](uint64_t, uint64_t, std::string_view) {});
  // The clock stops before the error check and the cleanup, so deleting the output isn't counted.
  const double took = seconds_since(start);
  if (!extracted) {
    std::fprintf(stderr, "%s\n", extracted.error().c_str());
    std::exit(1);
  }
  fs::remove_all(out);
  return took;
}

// Starts one dd process per file, and their start-up time is part of the result. Outputs are named
// by index in one flat folder, so no subfolders are needed.
double time_dd(const fs::path& image_path, const fs::path& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  const DiscImage image = open_image(image_path);
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < image.files.size(); ++i) {
    const installer::DiscFile& file = image.files[i];
    installer::ProcessCommand dd;
    dd.program = "dd";
    // The two iflag values make skip and count mean bytes. Without them they would count 4 MiB
    // blocks, and an offset of 2048 would skip 8 GiB.
    dd.args = {"if=" + image_path.string(), "of=" + (out / std::to_string(i)).string(), "bs=4M",
               "iflag=skip_bytes,count_bytes", "skip=" + std::to_string(file.offset),
               "count=" + std::to_string(file.size), "status=none"};
    if (const auto ran = installer::run_checked(dd); !ran) {
      std::fprintf(stderr, "%s\n", ran.error().c_str());
      std::exit(1);
    }
  }
  const double took = seconds_since(start);
  fs::remove_all(out);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's own subfolder is appended even to a folder given by the user, because
  // remove_all below deletes the whole of `scratch`.
  const fs::path scratch = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "extract_iso_bench";
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const fs::path small = write_image(scratch / "small.iso", 32ull << 20);
  const fs::path large = write_image(scratch / "large.iso", 256ull << 20);
  const double total_gib = kDataFiles * 256.0 / 1024.0;

  // Only the memory peak of this run matters, so its time is dropped. Both images are already
  // written by now, which puts the writer's memory into both peaks.
  time_extraction(small, scratch / "out");
  const long small_peak = peak_rss_kib();

  double ours = 1e9;
  double dd = 1e9;
  for (int round = 0; round < 2; ++round) {
    ours = std::min(ours, time_extraction(large, scratch / "out"));
    dd = std::min(dd, time_dd(large, scratch / "out"));
  }
  const long large_peak = peak_rss_kib();
  fs::remove_all(scratch);

  std::printf("extract-iso bench: %.2f GiB in %d files from a sparse image\n", total_gib, kDataFiles + 1);
  // With 2 GiB in 4 s this prints 2 * 1024 / 4 = 512 MiB/s.
  std::printf("  extraction      %7.3f s  %7.1f MiB/s\n", ours, total_gib * 1024 / ours);
  std::printf("  dd bs=4M        %7.3f s  %7.1f MiB/s\n", dd, total_gib * 1024 / dd);
  std::printf("  ratio extraction / dd: %.2f (goal: at most 1.5)\n", ours / dd);
  std::printf("  peak memory: %.1f MiB after a 256 MiB image, %.1f MiB after the 2 GiB one\n",
              small_peak / 1024.0, large_peak / 1024.0);
  return 0;
}
