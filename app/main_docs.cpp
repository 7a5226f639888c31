// Writes the texts made from the option table, for the build: "man" (the manual page) or
// "bash-completion" (the completion script).
#include <cstdio>
#include <cstring>
#include <string>

#include "app/OptionDocs.h"

int main(int argc, char** argv) {
  std::string text;
  if (argc == 2 && std::strcmp(argv[1], "man") == 0) {
    text = ManPage();
  } else if (argc == 2 && std::strcmp(argv[1], "bash-completion") == 0) {
    text = BashCompletion();
  } else {
    std::fputs("usage: linkharvest-docs man|bash-completion\n", stderr);
    return 2;
  }
  return std::fputs(text.c_str(), stdout) < 0 || std::fclose(stdout) != 0 ? 1 : 0;
}
