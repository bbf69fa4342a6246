// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik::test {

// A fresh folder for one test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // With a trailing "/".
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

// The permission bits of path (07777 and below); 0 when it cannot be looked at.
unsigned ModeOf(const std::string& path);

}  // namespace zorvik::test
