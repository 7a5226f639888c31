// A stand-in for the command line until it exists: harvests the links of the page file named by the
// one argument and prints each item followed by a line end.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Controls.h"
#include "app/LinkHarvest.h"

namespace {

class TPrintedLinks : public TLinkList {
 public:
  void Append(std::string AItem) override {
    AItem.push_back('\n');
    std::fwrite(AItem.data(), 1, AItem.size(), stdout);
  }
};

bool ReadFile(const char* AName, std::string& VBytes) {
  std::FILE* file = std::fopen(AName, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) VBytes.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: linkharvest PAGE-FILE\n", stderr);
    return 2;
  }
  std::string page;
  if (!ReadFile(argv[1], page)) {
    std::fprintf(stderr, "linkharvest: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  TPrintedLinks links;
  TProgressBar progress;
  HarvestLinks(page, links, progress);
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
