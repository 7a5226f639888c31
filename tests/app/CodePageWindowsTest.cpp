// The harvest where the ANSI code page does not carry every byte through UTF-16: the page's anchors
// are those of its converted text. Under 932 (Japanese) a trail byte that equals a letter is not
// taken for one, in the window and on the command line alike, also when a character's two bytes
// come in different receives; under 65001 (UTF-8) bytes that are no UTF-8 come back as the
// replacement character. The test command runs this program once more under each locale.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/HarvestStep.h"
#include "app/Harvester.h"
#include "app/Unit1.h"
#include "connection/IdComponent.h"
#include "stack/IdException.h"
#include "tests/support/OneRequestServer.h"
#include "util/IdCodePage.h"

namespace {

// 0x83 0x74 is one character whose trail byte is "t", 0x83 0x68 one whose trail byte is "h", and
// 0x93 0xFA 0x96 0x7B two characters that round-trip. Read as bytes, the first item would be cut at
// "title" and the second would hold "http".
const std::string Page =
    "<p><a href='http://a.test/\x83\x74itle'>1</a>"
    "<a href=x\x83\x68ttp>2</a>"
    "<a href='http://c.test/\x93\xfa\x96\x7b'>3</a></p>";
const std::vector<std::string> Items = {"'http://a.test/\x83\x74itle'", "'http://c.test/\x93\xfa\x96\x7b'"};

// Sends the reply in pieces that each end between the two bytes of a character, pausing so that
// each comes in a receive of its own.
void ServeInSplitPieces(TIdSocketHandle& APeer, const TOneRequestServer::TWaitForEnd&) {
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Page.size()) + "\r\n\r\n" + Page;
  std::size_t from = 0;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    const bool leadByte = reply[i] == '\x83' || reply[i] == '\x93' || reply[i] == '\x96';
    if (!leadByte && i + 1 < reply.size()) continue;
    SendAll(APeer, std::string_view(reply).substr(from, i + 1 - from));
    from = i + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The bytes of the file, which is then removed.
std::string TakeFile(const std::filesystem::path& APath) {
  std::ifstream file(APath, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  file.close();
  std::filesystem::remove(APath);
  return bytes;
}

// Runs only where the ANSI code page is ACodePage.
template <UINT ACodePage>
class TUnderCodePage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != ACodePage) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not " << ACodePage;
    ASSERT_FALSE(AnsiKeepsEveryByte());
  }
  TIdComponent keeper_;  // the stack for the server
};
using CodePage932 = TUnderCodePage<932>;
using CodePage65001 = TUnderCodePage<65001>;

}  // namespace

TEST_F(CodePage932, TheWindowListsTheItemsOfTheText) {
  TOneRequestServer server(ServeInSplitPieces);
  TForm1 form(server.Url());
  form.Button1.OnClick(form);
  EXPECT_EQ(form.ListBox1.Items(), Items);
  EXPECT_EQ(LinkCount, 3);
  EXPECT_EQ(form.ProgressBar1.Max(), 3);
  EXPECT_EQ(form.ProgressBar1.Position(), 2);
}

TEST_F(CodePage932, TheCommandLineWritesTheItemsOfTheText) {
  TOneRequestServer server(ServeInSplitPieces);
  const TParsedCommandLine parsed = ParseCommandLine({"--no-progress", server.Url()});
  ASSERT_EQ(parsed.Error, "");
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const std::string name = "lh932-" + std::to_string(GetCurrentProcessId());
  std::FILE* out = std::fopen((temp / (name + ".out")).string().c_str(), "wb");  // the harvester closes it
  std::FILE* err = std::fopen((temp / (name + ".err")).string().c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const int status = RunHarvester(parsed.Options, stdin, out, err);
  std::fclose(err);
  EXPECT_EQ(status, 0) << TakeFile(temp / (name + ".err"));
  std::filesystem::remove(temp / (name + ".err"));
  EXPECT_EQ(TakeFile(temp / (name + ".out")), Items[0] + "\n" + Items[1] + "\n");
}

// The whole page of 256 MiB fits in a 32-bit program's address space, its text converted for the
// scan (twice as large) does not: the page fails as out of memory instead of ending the program.
TEST_F(CodePage932, APageWhoseConversionFindsNoRoomFailsAsOutOfMemory) {
  THarvestStep step([](TItemOutput&) {}, {});
  std::FILE* sink = std::fopen("NUL", "wb");  // the output closes it
  ASSERT_NE(sink, nullptr);
  TItemOutput output(sink, TOutputForm{});
  step.Begin(output);
  const std::string block(std::size_t{64} << 20, 'x');
  for (int i = 0; i < 4; ++i) step.Body().WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
  std::string message;
  try {
    step.Finish();
  } catch (const EIdException& e) {
    message = e.Message;
  }
  EXPECT_EQ(message, "Out of memory: a page of 268435456 bytes");
  output.Close();
}

TEST_F(CodePage65001, BytesThatAreNoUtf8ComeBackAsTheReplacementCharacter) {
  const std::string page = "<a href='http://u.test/\xe6\x97\xa5'>1</a><a href='http://v.test/\xff\x80'>2</a>";
  TOneRequestServer server([&](TIdSocketHandle& APeer, const TOneRequestServer::TWaitForEnd&) {
    SendAll(APeer, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page);
  });
  TForm1 form(server.Url());
  form.Button1.OnClick(form);
  EXPECT_EQ(form.ListBox1.Items(),
            (std::vector<std::string>{"'http://u.test/\xe6\x97\xa5'", "'http://v.test/\xef\xbf\xbd\xef\xbf\xbd'"}));
}
