/*
 * Writes setup files into a temporary folder and checks them from two sides. Good ones are read
 * back with read_payload and compared with their sources; refused ones are judged by the error
 * text and by outputs that must not exist or inputs that must be unchanged. The fixture supplies a
 * small stub and a pack call that puts it in front, while tests that need another stub call
 * write_setup_payload themselves.
 */
#include <gtest/gtest.h>

#include "game_test_support.h"
#include "main/payload_reader.h"
#include "main/setup_payload.h"
#include "test_support.h"

namespace installer {
namespace {

using test::slurp;

class SetupPayload : public test::TempDirTest {
 protected:
  // The length 13 is spelled out because the text holds a zero byte, where a plain C string would
  // end. Each call writes the same bytes again, so repeated calls within a test agree.
  fs::path stub() const { return write("bin/tovin2-setup.exe", std::string("MZ stub\0bytes", 13)); }

  Result<uint64_t> pack(const std::vector<PayloadEntry>& entries, const fs::path& out) const {
    return write_setup_payload(stub(), entries, out);
  }
};

TEST_F(SetupPayload, AppendsEveryFileAndATrailerAStubCanWalk) {
  const std::string big(3 * 1024 * 1024 + 17, 'b');  // more than the output buffer
  const std::vector<PayloadEntry> entries = {
      {"port/src/main.cpp", write("tree/port/src/main.cpp", "int main() {}\n")},
      {"empty.txt", write("tree/empty.txt", "")},
      {"data/big.bin", write("tree/big.bin", big)},
      {"caf\xC3\xA9/na\xC3\xAFve.txt", write("tree/cafe.txt", "utf-8 names")},
      {"Tovin II.exe", write("bin/tovin2-launch.exe", "launcher")},
  };
  const fs::path out = dir / "new folder" / "deeper" / "setup.exe";  // its folder is made
  const auto size = pack(entries, out);
  ASSERT_TRUE(size.has_value()) << size.error();
  const std::string file = slurp(out);
  EXPECT_EQ(*size, file.size());

  const auto [payload, fault] = test::read_payload(file);
  ASSERT_EQ(fault, "");
  EXPECT_EQ(payload.stub, slurp(stub()));
  ASSERT_EQ(payload.entries.size(), entries.size());
  uint64_t length = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(payload.entries[i].first, entries[i].name);
    EXPECT_EQ(payload.entries[i].second, slurp(entries[i].source)) << entries[i].name;
    // The 12 is a 4-byte name length plus an 8-byte data length: empty.txt without data takes 12 +
    // 9 + 0 = 21 bytes.
    length += 12 + entries[i].name.size() + payload.entries[i].second.size();
  }
  EXPECT_EQ(file.size(), payload.stub.size() + length + 24);

  // No entries: the stub and a trailer of zeros and the magic.
  ASSERT_TRUE(pack({}, dir / "empty.exe").has_value());
  EXPECT_EQ(slurp(dir / "empty.exe"), slurp(stub()) + std::string(16, '\0') + "QVPAYLD1");
}

TEST_F(SetupPayload, RefusesAStubThatIsAlreadyASetupFile) {
  const std::vector<PayloadEntry> one = {{"a.txt", write("a.txt", "a")}};
  ASSERT_TRUE(pack(one, dir / "setup.exe").has_value());
  const auto again = write_setup_payload(dir / "setup.exe", one, dir / "second.exe");
  EXPECT_EQ(again.error(),
            path_text(dir / "setup.exe") + " already carries a payload; use the freshly built tovin2-setup.exe");
  EXPECT_FALSE(fs::exists(dir / "second.exe"));

  // Merely ending in the magic, with a length larger than the file, is no
  // payload: such a stub is copied unchanged.
  std::string odd = "stub";
  // The length field reads as 255, while this 28-byte file has just 4 bytes before its trailer, so
  // the length cannot be true.
  odd += std::string("\xFF\0\0\0\0\0\0\0", 8) + std::string(8, '\0') + "QVPAYLD1";
  const fs::path odd_stub = write("odd.exe", odd);
  ASSERT_TRUE(write_setup_payload(odd_stub, one, dir / "odd-setup.exe").has_value());
  EXPECT_EQ(test::read_payload(slurp(dir / "odd-setup.exe")).first.stub, odd);
}

TEST_F(SetupPayload, NeverWritesOverWhatItPacks) {
  const fs::path source = write("a.txt", "a");
  const std::vector<PayloadEntry> one = {{"a.txt", source}};
  const std::string stub_bytes = slurp(stub());
  EXPECT_EQ(write_setup_payload(stub(), one, stub()).error(),
            "refusing to write the setup file over " + path_text(stub()) + ", which goes into it; choose another --out");
  EXPECT_EQ(slurp(stub()), stub_bytes);
  // The extra dot makes the output path differ from the source as text, so comparing spellings
  // would miss that both are one file. The message uses the source's spelling.
  EXPECT_EQ(pack(one, dir / "." / "a.txt").error(),
            "refusing to write the setup file over " + path_text(source) + ", which goes into it; choose another --out");
  EXPECT_EQ(slurp(source), "a");
}

TEST_F(SetupPayload, RefusesNamesAStubCouldNotPlaceSafely) {
  const fs::path source = write("a.txt", "a");
  const std::pair<const char*, const char*> refused[] = {
      {"../outside.txt", "'..' component"}, {"/absolute.txt", "empty component"},
      {"C:/Windows/x.dll", "colon or drive prefix"}, {"bell\x07.txt", "control character"},
      {"dir\\file.txt", "backslash"},        {"", "empty component"},
  };
  for (const auto& [name, reason] : refused) {
    EXPECT_EQ(pack({{name, source}}, dir / "setup.exe").error(),
              "refusing the payload name '" + std::string(name) + "': " + reason);
  }
  // The six calls share one output path, so its absence shows that none of them left a file
  // behind.
  EXPECT_FALSE(fs::exists(dir / "setup.exe"));
}

TEST_F(SetupPayload, AFileThatChangesWhileItIsPackedIsRefused) {
  if (test::running_under_wine() || !fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc here";
  // A /proc file reports no size and then reads as text.
  const auto packed = pack({{"status.txt", "/proc/self/status"}}, dir / "setup.exe");
  // More bytes arrive than the size promised; writing them anyway would leave an entry whose
  // stored length does not fit its data.
  EXPECT_EQ(packed.error(), "/proc/self/status changed while it was being packed");
  const auto missing = pack({{"missing.txt", dir / "missing.txt"}}, dir / "setup.exe");
  EXPECT_TRUE(missing.error().starts_with("opening " + path_text(dir / "missing.txt") + ": ")) << missing.error();
}

}  // namespace
}  // namespace installer
