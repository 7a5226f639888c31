// The command line's output: the exact bytes by default, the opt-in forms, and failures to write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/HarvesterRun.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScriptedHTTPServer.h"

using namespace std::string_literals;

namespace {

// Served at /dir/page.html after a redirect from /start, so the final address differs from the
// URL given.
const std::string Page =
    "<a href='http://one.test/' class='x'>1</a>"
    "<a href=\"../up/http?x=1\" rel=\"noopener\">2</a>"
    "<a href=\n'http://one.test/' title='again'>3</a>"
    "<a href=//cdn.test/http/a%20b>4</a>"
    "<a href=\"http://x.test/caf\xc3\xa9\xff\">5</a>";

std::vector<THTTPReply> RedirectedPage() {
  return {{"HTTP/1.1 302 Found\r\nLocation: /dir/page.html\r\nContent-Length: 0\r\n\r\n"},
          {ReplyWithBody("HTTP/1.1 200 OK", "", Page)}};
}

}  // namespace

TEST(HarvesterOutput, ExactBytesByDefaultAndEachFormOnRequest) {
  struct Case {
    std::vector<std::string> options;
    std::string want;  // "URL" stands for the URL given, "FINAL" for the address after the redirect
  };
  const Case cases[] = {
      {{},
       "'http://one.test/' \n\"../up/http?x=1\" rel=\"noopener\"\n\n'http://one.test/' \n//cdn.test/http/a%20b\n"
       "\"http://x.test/caf\xc3\xa9\xff\"\n"},
      {{"--clean"},
       "http://one.test/\n../up/http?x=1\nhttp://one.test/\n//cdn.test/http/a%20b\nhttp://x.test/caf\xc3\xa9\xff\n"},
      {{"--absolute", "--unique"},
       "http://one.test/\nFINAL_ROOT/up/http?x=1\nhttp://cdn.test/http/a%20b\nhttp://x.test/caf\xc3\xa9\xff\n"},
      {{"--unique"},
       "'http://one.test/' \n\"../up/http?x=1\" rel=\"noopener\"\n\n'http://one.test/' \n//cdn.test/http/a%20b\n"
       "\"http://x.test/caf\xc3\xa9\xff\"\n"},
      {{"--with-page", "--clean", "-0"},
       "URL\thttp://one.test/\0URL\t../up/http?x=1\0URL\thttp://one.test/\0URL\t//cdn.test/http/a%20b\0"
       "URL\thttp://x.test/caf\xc3\xa9\xff\0"s},
  };
  for (const Case& c : cases) {
    TScriptedHTTPServer server(RedirectedPage());
    std::vector<std::string> arguments = c.options;
    arguments.push_back(server.Url("/start"));
    const TProgramResult result = Harvest(arguments);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    std::string want = c.want;
    for (std::size_t at; (at = want.find("FINAL_ROOT")) != std::string::npos;) want.replace(at, 10, server.Url(""));
    for (std::size_t at; (at = want.find("URL")) != std::string::npos;) want.replace(at, 3, server.Url("/start"));
    EXPECT_EQ(result.Out, want) << "first option: " << (c.options.empty() ? "none" : c.options[0]);
  }
}

TEST(HarvesterOutput, JsonLinesNameThePageTheFinalAddressAndTheRawBytes) {
  TScriptedHTTPServer server(RedirectedPage());
  std::string url = server.Url("/start");
  url.insert(7, "bob:secret@");  // credentials of the URL are shown masked in every field
  const TProgramResult result = Harvest({"--json", "--absolute", url});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  const std::string page = "\"page\":\"http://bob:*****@127.0.0.1:" + std::to_string(server.Port()) + "/start\"";
  const std::string final = "\"final\":\"" + server.Url("/dir/page.html") + "\"";
  const std::string lines[] = {
      "{" + page + "," + final + ",\"item\":\"http://one.test/\",\"raw\":\"'http://one.test/' \"}",
      "{" + page + "," + final + ",\"item\":\"" + server.Url("/up/http?x=1") +
          "\",\"raw\":\"\\\"../up/http?x=1\\\" rel=\\\"noopener\\\"\"}",
      "{" + page + "," + final + ",\"item\":\"http://one.test/\",\"raw\":\"\\n'http://one.test/' \"}",
      "{" + page + "," + final + ",\"item\":\"http://cdn.test/http/a%20b\",\"raw\":\"//cdn.test/http/a%20b\"}",
      "{" + page + "," + final +
          ",\"item\":\"http://x.test/caf\xc3\xa9\xef\xbf\xbd\",\"raw\":\"\\\"http://x.test/"
          "caf\\u00C3\\u00A9\\u00FF\\\"\"}",
  };
  std::string want;
  for (const std::string& line : lines) want += line + "\n";
  EXPECT_EQ(result.Out, want);
  EXPECT_EQ(result.Out.find("secret"), std::string::npos);
}

TEST(HarvesterOutput, AWriteErrorFailsTheRun) {
  TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 200 OK", "", Page)}});
  const std::string command = HarvesterProgram() + " --no-progress " + server.Url("/") + " " + server.Url("/");
  struct Case {
    std::string redirection;
    std::string err;
  };
  const Case cases[] = {{" > /dev/full", "linkharvest: write error: No space left on device\n"},
                        {" >&-", "linkharvest: write error: Bad file descriptor\n"}};
  for (const Case& c : cases) {
    const TProgramResult result = RunProgram("/bin/sh", {"-c", command + c.redirection});
    EXPECT_EQ(result.ExitStatus, 1) << c.redirection;
    EXPECT_EQ(result.Err, c.err) << c.redirection;
  }
  // /dev/full fails the first page's items: the second URL is not fetched. A closed output fails
  // before anything is fetched.
  EXPECT_EQ(server.Requests().size(), 1u);
}

// A standard error or input the program was started without never becomes its connection: the
// messages would go to the server, and a read of the input list would wait on the socket.
TEST(HarvesterOutput, AClosedStandardErrorOrInputIsNeverTheConnection) {
  TScriptedHTTPServer server(
      {{ReplyWithBody("HTTP/1.1 200 OK", "", Page)}, {ReplyWithBody("HTTP/1.1 404 No", "", "")}});
  const std::string program = HarvesterProgram() + " --no-progress --timeout 5000 ";
  const TProgramResult noStderr = RunProgram(
      "/bin/sh", {"-c", program + server.Url("/a") + " " + server.Url("/b") + " " + server.Url("/c") + " 2>&-"});
  EXPECT_EQ(noStderr.ExitStatus, 1);
  const TProgramResult noStdin = RunProgram("/bin/sh", {"-c", program + server.Url("/d") + " -i - <&-"}, 20);
  EXPECT_EQ(noStdin.ExitStatus, 1) << noStdin.Err;  // /d answers 404; the empty input adds nothing
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (const std::string& request : requests) EXPECT_EQ(request.rfind("GET /", 0), 0u) << request;
}

// A person at a terminal sees each item once its anchor has come, not when a block is full or the
// page ends: the page here stalls after its first anchor.
TEST(HarvesterOutput, ATerminalGetsEachItemAtOnce) {
  TLoopbackServer stalling([](TTestPeer& APeer, int) {
    APeer.ReadRequest();
    APeer.Write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<a href=http://first.test/>1</a>");
    APeer.WaitForClose(std::chrono::seconds(20));
  });
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string side = ptsname(terminal);
  const std::string program = HarvesterProgram();
  const std::string url = stalling.Url("/");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int out = open(side.c_str(), O_RDWR | O_NOCTTY);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
    execl(program.c_str(), program.c_str(), "--no-progress", "--timeout", "15000", url.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (shown.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char bytes[256];
    const ssize_t count = read(terminal, bytes, sizeof bytes);
    if (count <= 0) break;
    shown.append(bytes, static_cast<std::size_t>(count));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(terminal);
  EXPECT_EQ(shown, "http://first.test/\r\n");  // the terminal turns the newline into CR LF
}
