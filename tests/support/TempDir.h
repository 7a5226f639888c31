// A fresh temporary folder for a test's files, on any system.
#pragma once

#include <string>

// Made in the system's temporary folder; removed with everything in it when the object goes.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Writes AContent to the file ARelativePath below the folder (folders made as needed).
  std::string WriteFile(const std::string& ARelativePath, const std::string& AContent) const;

 private:
  std::string path_;
};
