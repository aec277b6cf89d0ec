/*
 * Checks the SHA-256 and SHA-1 functions against fixed digests, against each other's
 * implementations and against the host's own tools. Fixed answers cover the padding, random blocks
 * compare the portable SHA-256 rounds with the processor's instructions, and files of chosen sizes
 * compare hashing from disk with hashing from memory. Random data comes from fixed seeds, so a
 * failure can be repeated.
 */
#include <random>

#include <gtest/gtest.h>

#include "hash/hash.h"
#include "hash/sha256_blocks.h"
#include "test_support.h"
#include "util/files.h"

namespace installer {
namespace {

// A message with its expected digests in lower-case hexadecimal.
struct Vector {
  std::string message;
  const char* sha256;
  const char* sha1;
};

// The standard's examples, and runs of "a" across the padding edges
// (55, 56, 63 and 64 bytes and one more block).
std::vector<Vector> vectors() {
  // Padding adds at least 9 bytes, one marker and an 8-byte length, to blocks of 64. So 55 bytes
  // still fit one block and 56 need a second; 119 bytes fill exactly two (119 + 9 = 128) and 120
  // need a third.
  return {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318",
       "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a",
       "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34",
       "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb",
       "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0",
       "11655326c708d70319be2610e8a57d9a5b959d3b"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb",
       "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c",
       "f34c1488385346a55709ba056ddd08280dd4c6d6"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
}

TEST(Hashes, KnownAnswers) {
  for (const Vector& v : vectors()) {
    EXPECT_EQ(sha256_hex(v.message), v.sha256) << v.message.size() << " bytes";
    EXPECT_EQ(to_hex(sha1_digest(v.message)), v.sha1) << v.message.size() << " bytes";
  }
  // A default view has no data pointer at all.
  EXPECT_EQ(sha256_hex(std::string_view()), vectors()[0].sha256);
  // The first entry of the list must stay the empty message, as its digests are used here by
  // index.
  EXPECT_EQ(to_hex(sha1_digest(std::string_view())), vectors()[0].sha1);
}

#if defined(__x86_64__) || defined(__i386__)
// The processor's SHA instructions and the portable rounds agree, from
// any state, over one block and many.
TEST(Hashes, BothBlockFunctionsAgree) {
  // The instructions would fault on a processor without them, so the check must come before any
  // call.
  if (!cpu_has_sha_extensions()) GTEST_SKIP() << "this processor has no SHA extensions";
  std::mt19937 random(256);
  std::string data(64 * 97, '\0');
  for (char& c : data) c = static_cast<char>(random());
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (const size_t blocks : {size_t{1}, size_t{2}, size_t{97}}) {
    uint32_t portable[8];
    // A random starting state, not the standard one, also exercises values that an ordinary hash
    // would not begin with.
    for (uint32_t& word : portable) word = static_cast<uint32_t>(random());
    uint32_t fast[8];
    // Both functions update the state in place, so each needs its own copy of the same start.
    std::copy(portable, portable + 8, fast);
    sha256_blocks_portable(portable, bytes, blocks);
    sha256_blocks_sha_extensions(fast, bytes, blocks);
    EXPECT_TRUE(std::equal(portable, portable + 8, fast)) << blocks << " blocks";
  }
}
#endif

TEST(Hashes, ToHex) {
  // The explicit length is needed because the zero byte would otherwise end the text at once.
  EXPECT_EQ(to_hex(std::string_view("\x00\xab", 2)), "00ab");
  EXPECT_EQ(to_hex(std::string_view()), "");
  EXPECT_EQ(to_hex(std::array<uint8_t, 3>{0xff, 0x10, 0x01}), "ff1001");
}

// The same size and seed give the same bytes, so a failing size is enough to rebuild the input.
std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

class HashFiles : public test::TempDirTest {};

TEST_F(HashFiles, FilesHashLikeTheirBytesAcrossBufferEdges) {
  const size_t mib = 1 << 20;
  // The sizes lie on and beside multiples of 1 MiB, where a read loop could drop or repeat a byte.
  // The last leaves 65 bytes after two full MiB, one whole block and one byte.
  for (const size_t size : {size_t{0}, size_t{1}, mib - 1, mib, mib + 1, 2 * mib, 2 * mib + 65}) {
    const std::string bytes = random_bytes(size, static_cast<uint32_t>(size));
    const fs::path file = write("f.bin", bytes);
    const auto hashed = sha256_file(file);
    ASSERT_TRUE(hashed.has_value()) << hashed.error().text;
    EXPECT_EQ(*hashed, sha256_hex(bytes)) << size;
  }
  EXPECT_EQ(sha256_file(write("empty", "")).value(), sha256_hex(""));
}

TEST_F(HashFiles, UnreadableFilesGiveTheSystemError) {
  const auto missing = sha256_file(dir / "absent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, SysErrorKind::not_found);
  // The number 2 means a missing file both on POSIX systems and on Windows, so one check serves
  // both.
  EXPECT_TRUE(missing.error().text.ends_with(" (os error 2)")) << missing.error().text;
  // A folder must give an error too, not the digest of nothing; its kind is left open.
  EXPECT_FALSE(sha256_file(dir).has_value());
}

// The first word of a host tool's output for the file.
std::string tool_digest(const char* tool, std::vector<ProcessArg> args) {
  ProcessCommand command;
  command.program = text_path(tool);
  command.args = std::move(args);
  const auto output = command_output(command);
  EXPECT_TRUE(output.has_value()) << tool;
  const std::string text = output.value_or("");
  // sha256sum and sha1sum print the digest, spaces and the file name, while git prints the digest
  // and a line feed, so the cut is at whichever comes first. If the tool failed, the text is empty
  // and so is the result.
  return text.substr(0, text.find_first_of(" \n"));
}

TEST_F(HashFiles, AgreeWithTheHostTools) {
  if (!test::host_tools_available()) GTEST_SKIP() << "no host tools here";
  for (const size_t size : {0, 3, 55, 56, 63, 64, 65, 127, 128, 1000, 70000}) {
    const std::string bytes = random_bytes(size, static_cast<uint32_t>(size) + 7);
    const fs::path file = write("r.bin", bytes);
    EXPECT_EQ(sha256_hex(bytes), tool_digest("sha256sum", {path_text(file)})) << size;
    EXPECT_EQ(to_hex(sha1_digest(bytes)), tool_digest("sha1sum", {path_text(file)})) << size;
    // A git blob identifier: SHA-1 over "blob <size>", a zero byte and the bytes.
    const std::string blob = "blob " + std::to_string(size) + std::string(1, '\0') + bytes;
    // --no-filters makes git hash the bytes as stored, so that settings such as line-end
    // conversion cannot change the identifier. The zero byte above is built as a one-character
    // string, since appending the literal "\0" would add nothing.
    EXPECT_EQ(to_hex(sha1_digest(blob)), tool_digest("git", {"hash-object", "--no-filters", path_text(file)})) << size;
  }
}

}  // namespace
}  // namespace installer
