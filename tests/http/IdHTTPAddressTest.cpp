#include "http/IdHTTPAddress.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Raising.h"

TEST(IdHTTPAddress, CheckHttpAddress) {
  struct Case {
    std::string scheme, hostPort, outcome;
  };
  const Case cases[] = {
      {"http", "h.test", "done"},
      {"HTTPS", "h.test:443", "done"},
      {"http", "h.test:", "done"},
      {"http", "h.test:1", "done"},
      {"http", "h.test:65535", "done"},
      {"http", "h.test:00080", "done"},
      {"http", "h.test:65536", Raised<EIdException>("Port 65536 is out of range (1-65535)")},
      {"http", "h.test:000000", Raised<EIdException>("Port 000000 is out of range (1-65535)")},
      {"http", "h.test:0", Raised<EIdException>("Port 0 is out of range (1-65535)")},
      {"http", "h.test:8x", Raised<EIdException>("Port 8x is not a number")},
      {"http", "h.test:-1", Raised<EIdException>("Port -1 is not a number")},
      {"http", "h.test:1:2", Raised<EIdException>("Port 1:2 is not a number")},  // as the URI parser splits
      {"http", "[::1]:80", Raised<EIdException>("IPv6 addresses are not supported")},
      {"ftp", "h.test", Raised<EIdUnknownProtocol>("Unsupported protocol: ftp")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutcomeOf([&] { CheckHttpAddress(c.scheme, c.hostPort); }), c.outcome) << c.scheme << " " << c.hostPort;
  }
}

// An origin is compared with the text AssignOrigin writes, letter case ignored in scheme and host.
TEST(IdHTTPAddress, Origins) {
  std::string origin = "left over";
  AssignOrigin(origin, "HTTP", "H.Test", "8080");
  EXPECT_EQ(origin, "http://h.test:8080");
  struct Case {
    std::string scheme, host, port;
    bool same;
  };
  const Case cases[] = {
      {"http", "h.test", "8080", true},   {"Http", "H.TEST", "8080", true},
      {"https", "h.test", "8080", false}, {"http", "h.test", "80", false},
      {"http", "h.test", "80800", false}, {"http", "h.tes", "8080", false},
      {"http", "h.test:8", "080", false}, {"", "", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOrigin(origin, c.scheme, c.host, c.port), c.same) << c.scheme << "://" << c.host << ":" << c.port;
  }
  std::string folded = "a long text that leaves room behind";
  AssignFolded(folded, "MiXed.Example");
  EXPECT_EQ(folded, "mixed.example");
}
