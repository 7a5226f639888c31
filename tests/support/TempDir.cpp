/*
 * Tries random names until one can be created as a new folder, then keeps its path for writing
 * files and for the removal at the end.
 */
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

TTempDir::TTempDir() {
  std::random_device seed;
  std::mt19937_64 names(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // Making the folder is the test of the name: it fails for a name another test took first.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path = base / ("linkharvest-test-" + std::to_string(names()));
    std::error_code error;
    // False both for a name already taken and for an error; either way another name is tried, up
    // to 100 times.
    if (std::filesystem::create_directory(path, error)) {
      path_ = path.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TTempDir::~TTempDir() {
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TTempDir::WriteFile(const std::string& ARelativePath, const std::string& AContent) const {
  const std::filesystem::path path = std::filesystem::path(path_) / ARelativePath;
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps line ends as given. The temporary stream closes at the end of the statement,
  // so the content is flushed before the path is returned.
  std::ofstream(path, std::ios::binary) << AContent;
  return path.string();
}
