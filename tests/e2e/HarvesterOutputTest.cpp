// The command line's output: the exact bytes by default, the opt-in forms, and failures to write.
#include <gtest/gtest.h>

#include "tests/support/HarvesterRun.h"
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
