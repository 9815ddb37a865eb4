// The Windows platform layer, tested in-process under Wine.
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "testing/run_program.h"
#include "testing/xqf_builder.h"

namespace pelorin {
namespace {

using namespace std::string_literals;

class PlatformWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = testing::MakeTempDir();
    ASSERT_FALSE(FDir.empty());
  }
  void TearDown() override { testing::RemoveTree(FDir); }
  std::string Path(const std::string& name) const { return FDir + "\\" + name; }

  std::string FDir;
};

TEST(InOutErrorMessageTest, RuntimeTextsForKnownCodes) {
  struct Case { int32_t code; Text expected; };
  const Case kCases[] = {
      {2, "File not found"},      {3, "Invalid filename"},
      {4, "Too many open files"}, {5, "File access denied"},
      {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"},   {105, "I/O error 105"},
      {112, "I/O error 112"},     {232, "I/O error 232"},
      {0, "I/O error 0"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(platform::InOutErrorMessage(c.code), c.expected) << c.code;
  }
}

TEST_F(PlatformWin32Test, FullPathResolvesDotsAndSlashes) {
  struct Case { Text path; Text expected; };
  const Case kCases[] = {
      {"C:\\a\\b\\..\\c", "C:\\a\\c"},
      {"C:/a/./b//c", "C:\\a\\b\\c"},
      {"C:\\..\\..", "C:\\"},
      {"C:\\a\\b\\", "C:\\a\\b\\"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(platform::FullPath(c.path), c.expected) << c.path;
  }
  EXPECT_EQ(platform::FullPath("a\0b"s), std::nullopt);
  // A relative path is taken from the working directory.
  char cwd[MAX_PATH];
  const DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
  ASSERT_GT(n, 0u);
  Text expected(cwd, n);
  if (expected.back() != '\\') expected += '\\';
  EXPECT_EQ(platform::FullPath("x\\..\\y.xqf"), expected + "y.xqf");
  // A long expansion comes back whole, so that it can be refused by length.
  const std::optional<Text> longPath = platform::FullPath(Text(5000, 'n'));
  ASSERT_TRUE(longPath.has_value());
  EXPECT_GT(longPath->size(), 5000u);
  EXPECT_EQ(platform::MaxFullPathLength(), 259u);
}

TEST_F(PlatformWin32Test, FileExistsOnlyForFiles) {
  ASSERT_TRUE(testing::WriteFileBytes(Path("f.xqf"), "XQ"));
  ASSERT_TRUE(std::filesystem::create_directory(Path("dir")));
  EXPECT_TRUE(platform::FileExists(Path("f.xqf")));
  EXPECT_FALSE(platform::FileExists(Path("dir")));
  EXPECT_FALSE(platform::FileExists(Path("none")));
  EXPECT_FALSE(platform::FileExists(Path("f.xqf") + "\0x"s));
  EXPECT_FALSE(platform::FileExists(""));
}

// A pipe whose writer never writes, and the null device: both load as empty
// at once; a read would wait for ever.
TEST_F(PlatformWin32Test, PipesAndDevicesLoadEmptyWithoutReading) {
  const std::string pipeName = "\\\\.\\pipe\\pelorin_test_" +
                               std::to_string(GetCurrentProcessId());
  const HANDLE server =
      CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND,
                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::string& path : {pipeName, std::string("NUL")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(LoadFile(path).Size(), 0);
  }
  CloseHandle(server);
}

// Standard output pointed at a full device and at a pipe without a reader:
// the error codes that the write reports.
TEST(WriteStdOutTest, FullDiskIsCode101AndOtherFailuresKeepTheirCode) {
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  // Wine maps "/dev/full" on drive Z: to the Linux device, which fails every
  // write with ENOSPC, reported as ERROR_DISK_FULL.
  const HANDLE full =
      CreateFileA("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (full != INVALID_HANDLE_VALUE) {
    SetStdHandle(STD_OUTPUT_HANDLE, full);
    const uint8_t bytes[3] = {'a', 'b', 'c'};
    const int32_t code = platform::WriteStdOut(bytes, sizeof bytes);
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    CloseHandle(full);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(platform::InOutErrorMessage(code), "Disk full");
  } else {
    ADD_FAILURE() << "no full device (not under Wine?)";
  }
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_NE(CreatePipe(&readEnd, &writeEnd, nullptr, 0), 0);
  CloseHandle(readEnd);
  SetStdHandle(STD_OUTPUT_HANDLE, writeEnd);
  const uint8_t byte = 'x';
  const int32_t code = platform::WriteStdOut(&byte, 1);
  const platform::StdOutState state = platform::OpenStdOut();
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(writeEnd);
  EXPECT_EQ(code, ERROR_NO_DATA);
  EXPECT_EQ(platform::InOutErrorMessage(code), "I/O error 232");
  EXPECT_EQ(state.OpenError, 0);
  EXPECT_FALSE(state.IsTerminal);
}

TEST(OpenStdOutTest, MissingHandleIsCode105) {
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  const platform::StdOutState missing = platform::OpenStdOut();
  const HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  SetStdHandle(STD_OUTPUT_HANDLE, nul);
  const platform::StdOutState device = platform::OpenStdOut();
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(nul);
  EXPECT_EQ(missing.OpenError, 105);
  EXPECT_EQ(device.OpenError, 0);
  EXPECT_TRUE(device.IsTerminal);  // a character device, like a console
}

}  // namespace
}  // namespace pelorin
