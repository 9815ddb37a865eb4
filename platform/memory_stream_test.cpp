/*
 * Tests LoadFile, which reads a whole file into a TMemoryStream, and the stream's reads at and
 * past its end. Each LoadFileTest case works in a fresh temporary directory that SetUp makes and
 * TearDown removes.
 */
#include "platform/memory_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "testing/run_program.h"
#include "testing/xqf_builder.h"

namespace pelorin {
namespace {

using namespace std::string_literals;

class LoadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = testing::MakeTempDir();
    ASSERT_FALSE(FDir.empty());
  }
  void TearDown() override { testing::RemoveTree(FDir); }
  std::string Path(const char* name) const { return FDir + "/" + name; }

  std::string FDir;
};

TEST_F(LoadFileTest, LoadsEveryByte) {
  // The s literal keeps the embedded NUL, so a load that stopped at a NUL or changed CR LF would
  // fail the comparison.
  const Text bytes = "XQ\0\xFF\r\nend"s;
  ASSERT_TRUE(testing::WriteFileBytes(Path("a.xqf"), bytes));
  TMemoryStream stream = LoadFile(Path("a.xqf"));
  ASSERT_EQ(stream.Size(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(Text(reinterpret_cast<const char*>(stream.Data()), bytes.size()),
            bytes);
  EXPECT_EQ(stream.Position(), 0);
}

TEST_F(LoadFileTest, EmptyFileLoadsWithoutARead) {
  ASSERT_TRUE(testing::WriteFileBytes(Path("empty"), ""));
  EXPECT_EQ(LoadFile(Path("empty")).Size(), 0);
}

TEST_F(LoadFileTest, MissingFileCannotBeOpened) {
  try {
    LoadFile(Path("none"));
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + Path("none"));
  }
}

#ifndef _WIN32
TEST_F(LoadFileTest, FifoLoadsAsZeroBytesWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(LoadFile(Path("fifo")).Size(), 0);
  // /dev/zero never ends, so size 0 shows that a file that is not a regular file is not read to
  // its end.
  EXPECT_EQ(LoadFile("/dev/zero").Size(), 0);
}

TEST_F(LoadFileTest, FilesOf2GiBOrMoreAreRefused) {
  const std::string path = Path("huge");
  ASSERT_TRUE(testing::WriteFileBytes(path, ""));
  // truncate makes a sparse file of 2^31 bytes, one past the largest int32_t, without writing its
  // data.
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 31), 0);
  try {
    LoadFile(path);
    FAIL() << "no exception";
  } catch (const EFileTooLarge& e) {
    EXPECT_EQ(e.Message(),
              "File too large: 2147483648 bytes; the limit is 2147483647 "
              "bytes");
  }
}
#endif

TEST(TMemoryStreamTest, ReadNearTheEndCopiesWhatRemains) {
  TMemoryStream stream = testing::ToStream("abcdef");
  stream.Seek(4);
  uint8_t buffer[4] = {'x', 'x', 'x', 'x'};
  // From position 4 of six bytes only "ef" remains: Read returns 2, leaves the last two buffer
  // bytes as they were and moves Position to 6.
  EXPECT_EQ(stream.Read(buffer, 4), 2);
  EXPECT_EQ(Text(reinterpret_cast<char*>(buffer), 4), "efxx");
  EXPECT_EQ(stream.Position(), 6);
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  EXPECT_EQ(stream.ReadByte(), 0);
  stream.Seek(100);
  EXPECT_EQ(stream.Remaining(), 0);
  EXPECT_EQ(stream.Read(buffer, 1), 0);
  stream.Release();
  // A second Release on a stream already released must still leave Size at 0.
  stream.Release();
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
}  // namespace pelorin
