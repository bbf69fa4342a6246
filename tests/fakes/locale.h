// SPDX-License-Identifier: MIT
#pragma once
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace zorvik::test {

// The C library's character classes of another locale for the life of the object: first from
// the locales the build makes (tests/CMakeLists.txt), else from the system's. ok() says
// whether the locale is there.
class ScopedCtypeLocale {
 public:
  explicit ScopedCtypeLocale(const char* name) {
    if (const char* p = std::getenv("LOCPATH")) oldPath_ = p;
    ::setenv("LOCPATH", ZORVIK_TEST_LOCALE_DIR, 1);
    old_ = std::setlocale(LC_CTYPE, nullptr);
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    if (!ok_) {
      restorePath();
      ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
  }
  ~ScopedCtypeLocale() {
    restorePath();
    std::setlocale(LC_CTYPE, old_.c_str());
  }
  ScopedCtypeLocale(const ScopedCtypeLocale&) = delete;
  ScopedCtypeLocale& operator=(const ScopedCtypeLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  void restorePath() {
    if (oldPath_)
      ::setenv("LOCPATH", oldPath_->c_str(), 1);
    else
      ::unsetenv("LOCPATH");
  }
  std::optional<std::string> oldPath_;
  std::string old_;
  bool ok_ = false;
};

// A single-byte Turkish locale: its toupper('i') is the dotted capital, 0xDD, and its
// tolower('I') the dotless small letter, 0xFD, so that no case fold of the C library's pairs
// 'i' with 'I'.
inline constexpr const char* kTurkishLocale = "tr_TR.ISO-8859-9";

}  // namespace zorvik::test
