#include "base64/base64_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "VORN_Utils.h"
#include "base64/base64_fixtures.h"
#include "support/base64_model.h"
#include "support/test_heap.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_ASAN 1
#endif
#endif
#if defined(VORN_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace vorn {
namespace {

using Bytes = std::string;

std::string WithoutLineBreaks(std::string text) {
  text.erase(
      std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
      text.end());
  return text;
}

std::string LfToCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(byte(rng));
  return bytes;
}

// Bytes of increasing value, wrapping at 256.
Bytes Ramp(std::size_t n) {
  Bytes bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}


// A copy of some bytes in a heap block of exactly their size, so that a
// sanitizer reports any read past them. Under AddressSanitizer the bytes from
// `readable` on are poisoned as well: they are there, and would change the
// answer if read, but reading them is a reported fault.
class ExactBlock {
 public:
  explicit ExactBlock(const std::string& bytes, std::size_t readable = std::string::npos)
      : size_(bytes.size()), data_(new char[bytes.size()]) {
    if (size_ > 0) std::memcpy(data_.get(), bytes.data(), size_);
    poisoned_ = std::min(readable, size_);
#if defined(VORN_TEST_ASAN)
    ASAN_POISON_MEMORY_REGION(data_.get() + poisoned_, size_ - poisoned_);
#endif
  }
  ~ExactBlock() {
#if defined(VORN_TEST_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(data_.get() + poisoned_, size_ - poisoned_);
#endif
  }
  ExactBlock(const ExactBlock&) = delete;
  ExactBlock& operator=(const ExactBlock&) = delete;

  const char* data() const { return data_.get(); }

 private:
  std::size_t size_;
  std::size_t poisoned_;
  std::unique_ptr<char[]> data_;
};

// Every test drives the codec through this fixture, which puts it on a test
// heap and checks each result buffer: its size, that it is the one block the
// codec holds, and the zeros after what was written into it. The codec
// gives its block back before each call, so that each result gets a block
// of exactly its size and AddressSanitizer sees a write past it (reuse of
// the block, and failed allocations, are tested in buffer_reuse_test.cc).
// The helpers' checks do not stop a test, so a loop over many cases stops
// itself at its first failure.
class Base64Calls : public ::testing::Test {
 protected:
  void TearDown() override {
    codec_.FreeMem();
    EXPECT_EQ(nullptr, codec_.result.data());
    EXPECT_EQ(0u, heap_.live_blocks());
    EXPECT_EQ(0, heap_.foreign_frees());
  }

  // Encodes bytes read from an exact block.
  std::string Encode(const Bytes& bytes) {
    const ExactBlock data(bytes);
    codec_.FreeMem();
    const int before = heap_.request_count();
    const char* text = codec_.Encode(data.data(), static_cast<int32_t>(bytes.size()));
    if (text == nullptr) {
      ADD_FAILURE() << "encoding " << bytes.size() << " bytes gave null";
      return std::string();
    }
    EXPECT_EQ(static_cast<const void*>(text), codec_.result.data());
    EXPECT_EQ(before + 1, heap_.request_count());
    EXPECT_EQ(1u, heap_.live_blocks());
    const std::size_t block = codec_.result.size();
    EXPECT_EQ(VORN_BASE64_BUFFER_SIZE(bytes.size()), block) << bytes.size() << " bytes";
    EXPECT_EQ(block + Base64Codec::kPlacementRoom, heap_.BlockSize(codec_.block.data()));
    const void* nul = std::memchr(text, '\0', block);
    if (nul == nullptr) {
      ADD_FAILURE() << "no NUL in the buffer of " << bytes.size() << " bytes";
      return std::string();
    }
    const std::size_t length = static_cast<const char*>(nul) - text;
    EXPECT_EQ(VORN_BASE64_ENCODED_LENGTH(bytes.size()), length) << bytes.size() << " bytes";
    EXPECT_TRUE(std::all_of(text + length, text + block, [](char c) { return c == '\0'; }))
        << "bytes after the text of " << bytes.size() << " bytes are not all zero";
    return std::string(text, length);
  }

  // Decodes the first `length` bytes of buffer (all of it by default), read
  // from an exact block whose bytes past `length` are poisoned.
  Bytes Decode(const std::string& buffer, std::size_t length = std::string::npos) {
    length = std::min(length, buffer.size());
    const ExactBlock text(buffer, length);
    codec_.FreeMem();
    const int before = heap_.request_count();
    int32_t n = static_cast<int32_t>(length);
    const unsigned char* bytes = codec_.Decode(text.data(), &n);
    if (bytes == nullptr) {
      ADD_FAILURE() << "decoding gave null";
      return Bytes();
    }
    EXPECT_EQ(bytes, codec_.result.data());
    EXPECT_EQ(before + 1, heap_.request_count());
    EXPECT_EQ(1u, heap_.live_blocks());
    const std::size_t block = codec_.result.size();
    EXPECT_EQ(length + 1, block);
    EXPECT_EQ(block + Base64Codec::kPlacementRoom, heap_.BlockSize(codec_.block.data()));
    EXPECT_LE(static_cast<uint32_t>(n), VORN_BASE64_DECODED_MAX(length));
    if (n < 0 || static_cast<std::size_t>(n) >= block) {
      ADD_FAILURE() << "decoded length " << n << " for a buffer of " << block;
      return Bytes();
    }
    EXPECT_TRUE(std::all_of(bytes + n, bytes + block, [](unsigned char c) { return c == 0; }))
        << "bytes after the " << n << " decoded bytes are not all zero";
    return Bytes(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }

  test_support::TestHeap heap_;
  Base64Codec codec_;
};

TEST_F(Base64Calls, Rfc4648VectorsBothWays) {
  const struct {
    const char* bytes;
    const char* text;
  } kVectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.bytes);
    EXPECT_EQ(v.text, Encode(v.bytes));
    EXPECT_EQ(v.bytes, Decode(v.text));
  }
}

TEST_F(Base64Calls, LinesBreakAfterEvery19CompleteGroups) {
  const std::string line1 = reference::EncodePlain(Ramp(57));
  const std::string line2 = reference::EncodePlain(Ramp(114).substr(57));
  ASSERT_EQ(76u, line1.size());
  // The final group does not count towards the line: 55 and 56 bytes fill
  // it exactly and take no break.
  EXPECT_EQ(reference::EncodePlain(Ramp(55)), Encode(Ramp(55)));
  EXPECT_EQ(76u, Encode(Ramp(55)).size());
  EXPECT_EQ(reference::EncodePlain(Ramp(56)), Encode(Ramp(56)));
  EXPECT_EQ(76u, Encode(Ramp(56)).size());
  // A line of complete groups ends in CR LF, also the last one.
  EXPECT_EQ(line1 + "\r\n", Encode(Ramp(57)));
  const std::string text58 = Encode(Ramp(58));
  EXPECT_EQ(line1 + "\r\n" + reference::EncodePlain(Ramp(58).substr(57)), text58);
  EXPECT_EQ(82u, text58.size());
  EXPECT_EQ("==", text58.substr(80));
  EXPECT_EQ(line1 + "\r\n" + line2 + "\r\n", Encode(Ramp(114)));
}

TEST_F(Base64Calls, EveryLengthUpTo300MatchesTheModel) {
  std::mt19937 rng(4648);
  for (std::size_t n = 0; n <= 300; ++n) {
    const Bytes bytes = RandomBytes(rng, n);
    const std::string text = Encode(bytes);
    ASSERT_EQ(reference::Encode(bytes), text) << n << " bytes";
    ASSERT_EQ(reference::EncodePlain(bytes), WithoutLineBreaks(text)) << n << " bytes";
    if (HasFailure()) return;
  }
}

TEST_F(Base64Calls, HighBytesAreTakenUnsigned) {
  const struct {
    Bytes bytes;
    const char* text;
  } kCases[] = {
      {"\x04\xff", "BP8="},     {"\xff", "/w=="},         {"\x80", "gA=="},
      {"\xff\xff\xff", "////"}, {"\x80\x7f\xfe", "gH/+"}, {"f\xff", "Zv8="},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.text, Encode(c.bytes));
    EXPECT_EQ(c.bytes, Decode(c.text));
  }
}

TEST_F(Base64Calls, RandomDataRoundTrips) {
  std::mt19937 rng(20450);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 700; ++n) lengths.push_back(n);
  for (std::size_t n : {1023u, 1024u, 1025u, 4096u, 57u * 100, 57u * 100 + 1, 65537u}) {
    lengths.push_back(n);
  }
  for (std::size_t n : lengths) {
    const Bytes bytes = RandomBytes(rng, n);
    ASSERT_EQ(bytes, Decode(Encode(bytes))) << n << " bytes";
    if (HasFailure()) return;
  }
}

TEST_F(Base64Calls, DecodesLeniently) {
  const Bytes high = [] {
    Bytes b;
    for (int c = 0x80; c <= 0xff; ++c) b += static_cast<char>(c);
    return b;
  }();
  const struct {
    std::string text;
    std::size_t length;  // bytes to read; npos: all of them
    Bytes bytes;
  } kCases[] = {
      // Unpadded: r leftover values give r - 1 bytes, their spare bits dropped.
      {"Zg", std::string::npos, "f"},
      {"Zm8", std::string::npos, "fo"},
      {"Zm9vYm", std::string::npos, "foob"},
      {"Zm9vY", std::string::npos, "foo"},
      {"Z", std::string::npos, ""},
      {"", std::string::npos, ""},
      // Line breaks and other bytes outside the alphabet are passed over.
      {"Zm9v\r\n", std::string::npos, "foo"},
      {"Zm9v\r\nYmFy", std::string::npos, "foobar"},
      {" Z m\t9v\x7f-_.", std::string::npos, "foo"},
      {std::string("Zm\0\0009v", 6), std::string::npos, "foo"},
      {"Zm" + high + "9v" + high + "Ym" + high + "Fy" + high, std::string::npos, "foobar"},
      // "=" ends the data when it comes first or right after a decoded byte.
      {"=", std::string::npos, ""},
      {"=Zm9v", std::string::npos, ""},
      {"Zg==Zm8=", std::string::npos, "f"},
      {"Zm9v=YmFy", std::string::npos, "foo"},
      {"Zm9v\r\n=YmFy", std::string::npos, "foobar"},
      // After a passed-over byte "=" is passed over too, also several.
      {"Zm\r\n==", std::string::npos, "f"},
      {"Zm\r\n==9v", std::string::npos, "foo"},
      {" =Zm9v", std::string::npos, "foo"},
      {"Zm9v\x80=YmFy", std::string::npos, "foobar"},
      {"Zm \r\n=\r\n= 9v=YmFy", std::string::npos, "foo"},
      // Only the given length is read; the rest would change the answer.
      {"Zm9vYmFy", 4, "foo"},
      {"Zm9vYmFy", 0, ""},
      {"Zm9vYmFy", 7, "fooba"},
      {"Zg==", 2, "f"},
      {"Zm\r\n=Ym9v", 5, "f"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " length " + std::to_string(c.length));
    EXPECT_EQ(c.bytes, Decode(c.text, c.length));
  }
}

TEST_F(Base64Calls, DecodingReadsOnlyTheGivenLength) {
  const std::string text = Encode(Ramp(120)) + "\r\n\x80 ==Zm9v";
  for (std::size_t n = 0; n <= text.size(); ++n) {
    ASSERT_EQ(reference::Decode(text.substr(0, n)), Decode(text, n)) << n << " bytes";
    if (HasFailure()) return;
  }
}

// Texts mostly made of the bytes the decoder must tell apart: "=", line
// breaks, NUL and high bytes among alphabet characters.
TEST_F(Base64Calls, MixedTextsDecodeAsTheModel) {
  const std::string pool = std::string("AQgw/+9z====\r\n\r\n \t") + '\0' + "\x80\xff-_.";
  std::mt19937 rng(1987);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> any(0, 255);
  std::uniform_int_distribution<std::size_t> length(0, 90);
  for (int i = 0; i < 3000; ++i) {
    std::string text(length(rng), '\0');
    for (char& c : text) c = i % 3 == 0 ? static_cast<char>(any(rng)) : pool[pick(rng)];
    ASSERT_EQ(reference::Decode(text), Decode(text)) << ::testing::PrintToString(text);
    if (HasFailure()) return;
  }
}

TEST_F(Base64Calls, EachCallReleasesThePreviousResult) {
  Encode("foobar");
  Decode("Zm9vYmFy");
  Decode("Zg");
  Encode("");
  Encode(Ramp(500));
  codec_.FreeMem();
  EXPECT_EQ(nullptr, codec_.result.data());
  EXPECT_EQ(0u, heap_.live_blocks());
  codec_.FreeMem();
  EXPECT_EQ(0u, heap_.live_blocks());
  Decode("Zm9v");
  {
    // The destructor releases what is left.
    Base64Codec other;
    EXPECT_NE(nullptr, other.Encode("f", 1));
    EXPECT_EQ(2u, heap_.live_blocks());
  }
  EXPECT_EQ(1u, heap_.live_blocks());
}

// Counts too large for any block are refused in reliability/size_edges_test.cc.
TEST_F(Base64Calls, EncodeRefusesNullAndNegativeCounts) {
  const char data[] = "foobar";
  struct Case {
    const char* data;
    int32_t count;
  };
  for (const Case& c : {Case{nullptr, 6}, Case{data, -1}, Case{data, INT32_MIN}}) {
    SCOPED_TRACE(c.count);
    Encode("foo");
    const int before = heap_.request_count();
    EXPECT_EQ(nullptr, codec_.Encode(c.data, c.count));
    // Refused for its arguments: the previous result is left as it was.
    EXPECT_STREQ("Zm9v", reinterpret_cast<const char*>(codec_.result.data()));
    EXPECT_EQ(1u, heap_.live_blocks());
    EXPECT_EQ(before, heap_.request_count());
  }
}

TEST_F(Base64Calls, DecodeRefusesNullAndNegativeLengths) {
  const char text[] = "Zm9vYmFy";
  for (int32_t bad : {-1, INT32_MIN}) {
    SCOPED_TRACE(bad);
    Encode("foo");
    const int before = heap_.request_count();
    int32_t n = bad;
    EXPECT_EQ(nullptr, codec_.Decode(text, &n));
    EXPECT_EQ(0, n);
    EXPECT_STREQ("Zm9v", reinterpret_cast<const char*>(codec_.result.data()));
    EXPECT_EQ(1u, heap_.live_blocks());
    EXPECT_EQ(before, heap_.request_count());
  }
  Encode("foo");
  int32_t n = 8;
  EXPECT_EQ(nullptr, codec_.Decode(nullptr, &n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(nullptr, codec_.Decode(text, nullptr));
  EXPECT_STREQ("Zm9v", reinterpret_cast<const char*>(codec_.result.data()));
  EXPECT_EQ(1u, heap_.live_blocks());
}

// A host's empty buffer is often a null pointer (an empty std::vector's
// data(), an empty Buffer through a foreign-function layer): no bytes need
// no pointer, in either direction.
TEST_F(Base64Calls, NoBytesNeedNoPointer) {
  const char* text = codec_.Encode(nullptr, 0);
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("", text);
  int32_t n = 0;
  const unsigned char* bytes = codec_.Decode(nullptr, &n);
  ASSERT_NE(nullptr, bytes);
  EXPECT_EQ(0, n);
  EXPECT_EQ(0, bytes[0]);
  EXPECT_EQ(bytes, codec_.result.data());
  EXPECT_EQ(1u, heap_.live_blocks());
}

// The fixtures hold what two encoders that are not ours made of the same
// inputs, with LF after every line including the last.
const test_support::EmbeddedFile* FindFixture(const std::string& name) {
  for (std::size_t i = 0; i < test_support::kBase64FixtureCount; ++i) {
    if (name == test_support::kBase64Fixtures[i].name) return &test_support::kBase64Fixtures[i];
  }
  return nullptr;
}

std::string FixtureText(const test_support::EmbeddedFile& file) {
  return std::string(reinterpret_cast<const char*>(file.bytes), file.size);
}

TEST_F(Base64Calls, AgreesWithOtherEncoders) {
  for (int n : {0, 1, 2, 55, 56, 57, 58, 114, 200, 1000}) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "random_%04d", n);
    SCOPED_TRACE(stem);
    const test_support::EmbeddedFile* input = FindFixture(std::string(stem) + ".bin");
    ASSERT_NE(nullptr, input);
    const Bytes bytes = FixtureText(*input);
    ASSERT_EQ(static_cast<std::size_t>(n), bytes.size());
    for (const char* tool : {".python.b64", ".gnu.b64"}) {
      SCOPED_TRACE(tool);
      const test_support::EmbeddedFile* output = FindFixture(std::string(stem) + tool);
      ASSERT_NE(nullptr, output);
      const std::string theirs = FixtureText(*output);
      // Theirs ends every line, the last one too; ours ends the last one
      // only when it is a full line of complete groups.
      std::string expected = LfToCrLf(theirs);
      if (n > 0) {
        ASSERT_EQ('\n', theirs.back());
        if (n % 57 != 0) expected.resize(expected.size() - 2);
      }
      EXPECT_EQ(expected, Encode(bytes));
      EXPECT_EQ(bytes, Decode(theirs));
      EXPECT_EQ(bytes, Decode(LfToCrLf(theirs)));
    }
  }
}

}  // namespace
}  // namespace vorn
