// The command line's output: the exact bytes by default, the opt-in forms, and failures to write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>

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

TEST(HarvesterOutput, AnItemLargerThanTheOutputBlockKeepsItsPlace) {
  // Such an item goes to the file on its own, between the items before and after it.
  const std::string large = "http://large.test/" + std::string(200 * 1024, 'x');
  const std::string page =
      "<a href=http://one.test/><a href=" + large + "><a href='" + large + "'><a href=http://two.test/>";
  struct Case {
    std::vector<std::string> options;
    std::string want;  // "URL" stands for the URL given
  };
  const Case cases[] = {
      {{}, "http://one.test/\n" + large + "\n'" + large + "'\nhttp://two.test/\n"},
      {{"--clean", "--unique", "-0"}, "http://one.test/\0"s + large + "\0"s + "http://two.test/\0"s},
      {{"--with-page"}, "URL\thttp://one.test/\nURL\t" + large + "\nURL\t'" + large + "'\nURL\thttp://two.test/\n"},
      {{"--json", "--unique"},
       "{\"page\":\"URL\",\"final\":\"URL\",\"item\":\"http://one.test/\",\"raw\":\"http://one.test/\"}\n"
       "{\"page\":\"URL\",\"final\":\"URL\",\"item\":\"" +
           large + "\",\"raw\":\"" + large +
           "\"}\n"
           "{\"page\":\"URL\",\"final\":\"URL\",\"item\":\"http://two.test/\",\"raw\":\"http://two.test/\"}\n"},
  };
  for (const Case& c : cases) {
    TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 200 OK", "", page)}});
    std::vector<std::string> arguments = c.options;
    arguments.push_back(server.Url("/"));
    const TProgramResult result = Harvest(arguments);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    std::string want = c.want;
    for (std::size_t at; (at = want.find("URL")) != std::string::npos;) want.replace(at, 3, server.Url("/"));
    EXPECT_TRUE(result.Out == want) << "first option: " << (c.options.empty() ? "none" : c.options[0]);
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

TEST(HarvesterOutput, JsonLinesOfEachPageNameThatPage) {
  TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 200 OK", "", "<a href=http://a.test/>")},
                              {ReplyWithBody("HTTP/1.1 200 OK", "", "<a href=\"http://b.test/\\\">")}});
  const TProgramResult result = Harvest({"--json", server.Url("/one"), server.Url("/two")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  const auto line = [&](const std::string& APath, const std::string& AItem, const std::string& ARaw) {
    const std::string url = "\"" + server.Url(APath) + "\"";
    return "{\"page\":" + url + ",\"final\":" + url + ",\"item\":" + AItem + ",\"raw\":" + ARaw + "}\n";
  };
  EXPECT_EQ(result.Out, line("/one", "\"http://a.test/\"", "\"http://a.test/\"") +
                            line("/two", "\"http://b.test/\\\\\"", "\"\\\"http://b.test/\\\\\\\"\""));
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

namespace {

// Starts the program with "--no-progress --timeout 15000" and AArguments, its standard output on
// AOut (standard error stays the test's) and SIGINT as a terminal's Ctrl-C has it.
pid_t StartHarvester(int AOut, const std::vector<std::string>& AArguments) {
  std::vector<std::string> arguments = {HarvesterProgram(), "--no-progress", "--timeout", "15000"};
  arguments.insert(arguments.end(), AArguments.begin(), AArguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    if (dup2(AOut, STDOUT_FILENO) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// What AFd gives until AEnough holds for it, the descriptor ends, or five seconds pass.
std::string ReadUntil(int AFd, const std::function<bool(const std::string&)>& AEnough) {
  std::string bytes;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!AEnough(bytes) && std::chrono::steady_clock::now() < until) {
    pollfd ready{AFd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char block[4096];
    const ssize_t count = read(AFd, block, sizeof block);
    if (count <= 0) break;
    bytes.append(block, static_cast<std::size_t>(count));
  }
  return bytes;
}

// A page whose head promises more than the anchors sent, so that it stalls after them.
TLoopbackServer::THandler StallingPage(std::string AAnchors) {
  return [anchors = std::move(AAnchors)](TTestPeer& APeer, int) {
    APeer.ReadRequest();
    APeer.Write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n" + anchors);
    APeer.WaitForClose(std::chrono::seconds(20));
  };
}

}  // namespace

// A person at a terminal sees each item once its anchor has come, not when a block is full or the
// page ends: the page here stalls after its first anchor.
TEST(HarvesterOutput, ATerminalGetsEachItemAtOnce) {
  TLoopbackServer stalling(StallingPage("<a href=http://first.test/>1</a>"));
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(side, 0);
  const pid_t child = StartHarvester(side, {stalling.Url("/")});
  close(side);
  const std::string shown =
      ReadUntil(terminal, [](const std::string& ABytes) { return ABytes.find('\n') != std::string::npos; });
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(terminal);
  EXPECT_EQ(shown, "http://first.test/\r\n");  // the terminal turns the newline into CR LF
}

// A run cut short by Ctrl-C leaves whole items only: the output goes out in blocks of whole items.
TEST(HarvesterOutput, ARunCutShortLeavesNoHalfItem) {
  std::string anchors;
  for (int i = 0; i < 5000; ++i) anchors += "<a href=http://item-" + std::to_string(10000 + i) + ".test/>x</a>";
  TLoopbackServer stalling(StallingPage(anchors));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = StartHarvester(out[1], {stalling.Url("/")});
  close(out[1]);
  std::string items = ReadUntil(out[0], [](const std::string& ABytes) { return ABytes.size() >= 65536; });
  kill(child, SIGINT);
  items += ReadUntil(out[0], [](const std::string&) { return false; });
  int status = 0;
  waitpid(child, &status, 0);
  close(out[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  ASSERT_GE(items.size(), 65536u);
  EXPECT_EQ(items.back(), '\n');
  EXPECT_EQ(items.size() % 24, 0u) << "every item is \"http://item-NNNNN.test/\\n\"";
}
