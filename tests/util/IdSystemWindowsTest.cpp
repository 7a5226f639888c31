// The Windows forms of the platform functions, run under Wine with the locale the test runner pins
// (en_US.UTF-8, so the ANSI code page is 1252).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/windows/IdTimeZoneWindows.h"
#include "stack/IdException.h"
#include "util/IdCodePage.h"
#include "util/IdConsole.h"
#include "util/IdGlobal.h"
#include "util/IdTimeZone.h"

namespace {

// The answer the fake zone query gives.
DWORD zoneAnswer = TIME_ZONE_ID_UNKNOWN;
TIME_ZONE_INFORMATION zoneInformation{};

DWORD WINAPI FakeZone(LPTIME_ZONE_INFORMATION VZone) {
  *VZone = zoneInformation;
  return zoneAnswer;
}

}  // namespace

TEST(IdSystemWindows, TheAnsiCodePageKeepsEveryByteAndTextPosIsTheByteSearch) {
  ASSERT_EQ(::GetACP(), 1252u);
  std::string every;
  for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
  EXPECT_EQ(AnsiRoundTrip(every), every);
  EXPECT_EQ(AnsiRoundTrip(""), "");
  EXPECT_EQ(TextPosFunction, &BytePos);
}

TEST(IdSystemWindows, ZoneBiasByTheSystemsAnswer) {
  struct Case {
    DWORD answer;
    LONG bias, standardBias, daylightBias;
    std::optional<std::int32_t> want;
  };
  const Case cases[] = {{TIME_ZONE_ID_UNKNOWN, -60, -30, -60, -60},    {TIME_ZONE_ID_STANDARD, 300, 0, -60, 300},
                        {TIME_ZONE_ID_STANDARD, -330, 15, -60, -315},  {TIME_ZONE_ID_DAYLIGHT, 300, 0, -60, 240},
                        {TIME_ZONE_ID_INVALID, 0, 0, 0, std::nullopt}, {7, 0, 0, 0, std::nullopt}};
  const TTimeZoneQuery saved = TimeZoneQuery;
  TimeZoneQuery = &FakeZone;
  for (const Case& c : cases) {
    zoneAnswer = c.answer;
    zoneInformation = {};
    zoneInformation.Bias = c.bias;
    zoneInformation.StandardBias = c.standardBias;
    zoneInformation.DaylightBias = c.daylightBias;
    EXPECT_EQ(SystemTimeZoneBias(), c.want) << "answer " << c.answer << ", bias " << c.bias;
  }
  TimeZoneQuery = saved;
}

// Wine reads the zone from TZ when the process starts; the build runs this test once per zone, in a
// process of its own, with LH_EXPECTED_ZONE_BIAS set.
TEST(IdSystemWindows, TheRealZoneIsTheProcesssZone) {
  const char* expected = std::getenv("LH_EXPECTED_ZONE_BIAS");
  if (expected == nullptr) GTEST_SKIP() << "run by the zone tests of the build, one process per zone";
  EXPECT_EQ(SystemTimeZoneBias(), std::atoi(expected)) << "TZ=" << std::getenv("TZ");
}

TEST(IdSystemWindows, SystemErrorMessageHasNoLineEndAndNamesACodeWithoutText) {
  const std::string text = SystemErrorMessage(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  EXPECT_EQ(SystemErrorMessage(999999), "error 999999");
}

TEST(IdSystemWindows, BinaryOutputKeepsLineEndsAndAFileIsAnOpenStreamButNoTerminal) {
  const std::string path = ::testing::TempDir() + "binary-output.txt";
  std::FILE* file = std::fopen(path.c_str(), "w");  // text mode: "\n" would become "\r\n"
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(IsTerminal(file));
  EXPECT_EQ(DescriptorError(file), 0);
  UseBinaryOutput(file);
  std::fputs("a\nb\n", file);
  std::fclose(file);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\nb\n");
  std::remove(path.c_str());
  EXPECT_FALSE(IsTerminal(nullptr));
  EXPECT_EQ(DescriptorError(nullptr), EBADF);
}

// Windows reports a write to a pipe whose reader has gone as an invalid argument (EINVAL): the
// message names the broken pipe instead, as a POSIX system does.
TEST(IdSystemWindows, AWriteToAPipeWithoutItsReaderIsABrokenPipe) {
  int ends[2];
  ASSERT_EQ(::_pipe(ends, 4096, _O_BINARY), 0);
  ::_close(ends[0]);
  std::FILE* pipe = ::_fdopen(ends[1], "wb");
  ASSERT_NE(pipe, nullptr);
  std::setvbuf(pipe, nullptr, _IONBF, 0);
  errno = 0;
  EXPECT_EQ(std::fwrite("abc", 1, 3, pipe), 0u);
  EXPECT_EQ(WriteErrorText(errno), "Broken pipe");
  std::fclose(pipe);
  // Wine reports a POSIX pipe without reader as not connected; other failures keep their text.
  struct Case {
    DWORD system;
    int error;
    std::string want;
  };
  const Case cases[] = {{ERROR_PIPE_NOT_CONNECTED, EINVAL, "Broken pipe"},
                        {ERROR_INVALID_PARAMETER, EINVAL, std::strerror(EINVAL)},
                        {ERROR_DISK_FULL, ENOSPC, std::strerror(ENOSPC)}};
  for (const Case& c : cases) {
    ::SetLastError(c.system);
    EXPECT_EQ(WriteErrorText(c.error), c.want) << c.system;
  }
}
