// Install receipts: the file's exact bytes, the atomic 0644 write and the bounded strict read.
#include "ModelCatalog/ModelReceipt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;
using test::thrownCode;

// The time ends in 999 ms, so the encoding shows whether the fraction is cut off (09:30:05) or
// rounded up (09:30:06). The second size is the largest int64, which would lose digits if it
// passed through a double. The two empty optionals show up as nulls.
ModelReceipt sample() {
  return ModelReceipt::make("tiny-model", "1.2", std::nullopt, ModelReceipt::Source::beaconry, std::nullopt,
                            Date{std::chrono::milliseconds{1'765'531'805'999}}, "zoetra/1.4.0",
                            {{"weights/model.bin", 12, "ab12"}, {"config/a b.json", INT64_MAX, "cd34"}});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// caller reads the file.
void writeText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Directory order is unspecified, hence the sort. Names that start with a dot are listed too, so a
// leftover temporary file would show up.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Compares the exact bytes: two-space indent, sorted keys and no line break at the end. Sorting
// applies to keys only; the files keep their given order, weights before config.
TEST(ModelReceiptFile, WritesSortedKeysNullsAndUnescapedSlashesToTheWholeSecond) {
  EXPECT_EQ(sample().encode(), R"({
  "files": [
    {
      "path": "weights/model.bin",
      "sha256": "ab12",
      "size": 12
    },
    {
      "path": "config/a b.json",
      "sha256": "cd34",
      "size": 9223372036854775807
    }
  ],
  "installedAt": "2025-12-12T09:30:05Z",
  "installedBy": "zoetra/1.4.0",
  "legacyName": null,
  "schema": 1,
  "slug": "tiny-model",
  "source": "beaconry",
  "version": "1.2",
  "versionId": null
})");
  // The time survives the round trip because the receipt keeps it as text, already cut to the
  // second.
  EXPECT_EQ(ModelReceipt::decode(sample().encode()), sample());
}

TEST(ModelReceiptFile, DecodesLenientOptionalsAndRefusesEverythingElseWhole) {
  // Left without its closing brace on purpose: each text below appends its own keys and then
  // closes the object.
  const std::string head =
      R"({"slug": "m", "source": "legacy", "installedAt": "not a date", "installedBy": "x")";
  // Members not set here keep their defaults, which must equal what decoding gives for absent or
  // null keys. The date is kept as text and not checked.
  ModelReceipt bare;
  bare.slug = "m";
  bare.source = ModelReceipt::Source::legacy;
  bare.installedAt = "not a date";
  bare.installedBy = "x";
  EXPECT_EQ(ModelReceipt::decode(head + R"(, "schema": 1, "unknown": [1]})"), bare);
  // A schema written as 1.0 counts as 1, and null files give the same empty list as a missing key.
  EXPECT_EQ(ModelReceipt::decode(head + R"(, "schema": 1.0, "files": null, "version": null})"), bare);
  // The head already holds a source, so this object has the key twice, and the later one wins. The
  // "store" case below relies on the same rule.
  EXPECT_EQ(ModelReceipt::decode(head + R"(, "schema": 1, "source": "manual"})").source,
            ModelReceipt::Source::manual);
  struct Case {
    std::string text;
    DecodingError error;
  };
  // Optional does not mean unchecked: a version that is present but a number is refused. The size
  // 9223372036854775808 is one above the int64 maximum and must fail, not wrap to a negative
  // number.
  const Case cases[] = {
      {head + R"(, "schema": 2})", DecodingError::dataCorrupted},
      {head + R"(, "schema": 0})", DecodingError::dataCorrupted},
      {head + "}", DecodingError::keyNotFound},
      {head + R"(, "schema": "1"})", DecodingError::typeMismatch},
      {head + R"(, "schema": 1, "source": "store"})", DecodingError::dataCorrupted},
      {head + R"(, "schema": 1, "version": 2})", DecodingError::typeMismatch},
      {head + R"(, "schema": 1, "files": [{"path": "a", "sha256": "b"}]})", DecodingError::keyNotFound},
      {head + R"(, "schema": 1, "files": [{"path": "a", "sha256": "b", "size": 9223372036854775808}]})",
       DecodingError::typeMismatch},
      {head + R"(, "schema": 1, "files": [{"path": "a", "sha256": "b", "size": 1.5}]})",
       DecodingError::typeMismatch},
      {head + R"(, "schema": 1, "files": {}})", DecodingError::typeMismatch},
      {R"({"schema": 1, "slug": "m"})", DecodingError::keyNotFound},
      {"{", DecodingError::dataCorrupted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thrownCode([&] { ModelReceipt::decode(c.text); }), make_error_code(c.error)) << c.text;
  }
  // The loop has already shown that this text throws, so only the message is checked here.
  try {
    ModelReceipt::decode(head + R"(, "schema": 2})");
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("Unknown receipt schema"), std::string::npos) << e.what();
  }
}

TEST(ModelReceiptFile, WriteReplacesAtomicallyWithMode0644WhateverTheUmask) {
  test::TemporaryFolder root;
  // An older file is already in place, so the write has to replace it and not just create one.
  writeText(root.path() / ModelReceipt::fileName, "old");
  // With this umask a file created as 0644 would end up as 0600, so the expected mode appears only
  // if the write sets it explicitly. The umask belongs to the whole process, so it is put back
  // right after the write.
  const mode_t previous = ::umask(077);
  sample().write(root.path());
  ::umask(previous);
  // Exactly one name: neither the write nor the replacement may leave a temporary file behind.
  EXPECT_EQ(names(root.path()), std::vector<std::string>{std::string(ModelReceipt::fileName)});
  struct stat info {};
  ASSERT_EQ(::stat((root.path() / ModelReceipt::fileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(ModelReceipt::read(root.path()), sample());
}

TEST(ModelReceiptFile, WriteIntoAMissingFolderFailsAndCreatesNothing) {
  test::TemporaryFolder root;
  const fs::path missing = root.path() / "missing";
  EXPECT_EQ(thrownCode([&] { sample().write(missing); }), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(names(root.path()).empty());
  // A name that cannot be written leaves no temporary file either.
  ModelReceipt broken = sample();
  // The byte 0xFF never occurs in valid UTF-8, so the slug cannot be encoded as JSON.
  broken.slug = "\xFF";
  EXPECT_EQ(thrownCode([&] { broken.write(root.path()); }), EncodingError::invalidValue);
  EXPECT_TRUE(names(root.path()).empty());
}

// The limit itself is still allowed: exactly maximumBytes is read, one byte more is refused.
TEST(ModelReceiptFile, ReadsAtMost4MiBAndNothingButARegularFile) {
  test::TemporaryFolder root;
  const std::string encoded = sample().encode();
  // JSON allows trailing white space, so padding makes a valid receipt of any size.
  writeText(root.path() / ModelReceipt::fileName,
            encoded + std::string(ModelReceipt::maximumBytes - encoded.size(), ' '));
  EXPECT_EQ(ModelReceipt::read(root.path()), sample());
  // Still a valid receipt apart from its length, so the size alone causes the refusal.
  writeText(root.path() / ModelReceipt::fileName,
            encoded + std::string(ModelReceipt::maximumBytes + 1 - encoded.size(), ' '));
  EXPECT_EQ(thrownCode([&] { ModelReceipt::read(root.path()); }), std::errc::file_too_large);

  EXPECT_EQ(thrownCode([&] { ModelReceipt::read(root.path() / "none"); }),
            std::errc::no_such_file_or_directory);

  // Nothing ever writes into this FIFO: a read that opened it blocking would never return.
  const fs::path fifoFolder = root.path() / "fifo";
  fs::create_directory(fifoFolder);
  // The FIFO carries the receipt's own name, so read() finds it and must refuse it for its type,
  // not as missing.
  ASSERT_EQ(::mkfifo((fifoFolder / ModelReceipt::fileName).c_str(), 0644), 0);
  EXPECT_EQ(thrownCode([&] { ModelReceipt::read(fifoFolder); }), std::errc::invalid_argument);
}

}  // namespace
}  // namespace beaconry
