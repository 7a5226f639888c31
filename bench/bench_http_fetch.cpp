// The HTTP client's fetch loop as a program that a timing tool (hyperfine) runs beside curl:
//   bench_http_fetch URL           one FetchDocument, the body discarded
//   bench_http_fetch URL COUNT     COUNT FetchDocument calls of URL on one client (one connection)
// It prints the bytes fetched, the connections made and the peak resident memory to stderr, and
// exits with 1 when a call fails or a body has the wrong size.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "http/IdHTTP.h"
#include "stack/IdException.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URL [COUNT]\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1];
  const long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
  std::int64_t bytes = 0;
  int connects = 0;
  try {
    TIdHTTP http;
    http.OnConnected = [&](TComponent&) { ++connects; };
    std::size_t expected = 0;
    for (long i = 0; i < count; ++i) {
      const std::string body = http.FetchDocument(url);
      if (i == 0) expected = body.size();
      if (body.size() != expected) {
        std::fprintf(stderr, "call %ld: %zu bytes, the first had %zu\n", i, body.size(), expected);
        return 1;
      }
      bytes += static_cast<std::int64_t>(body.size());
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.Message.c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "bytes %lld connections %d peak_rss_kib %ld\n", static_cast<long long>(bytes), connects,
               usage.ru_maxrss);
  return 0;
}
