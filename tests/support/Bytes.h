// Wire bytes written as numbers, for binary messages in tables.
#pragma once

#include <initializer_list>
#include <string>

inline std::string Bytes(std::initializer_list<int> AValues) {
  std::string bytes;
  for (int value : AValues) bytes += static_cast<char>(value);
  return bytes;
}
