// Placeholder until the command line exists: prints the page named on the command line.
#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::cout << std::string(std::istreambuf_iterator<char>(in), {});
  return 0;
}
