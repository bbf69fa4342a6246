// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik::test {

// The one application object of a test program, made at the first call with name as the
// program's name; Qt keeps argc and argv for the application's life, so they live as long.
template <typename App>
App& TestApp(const char* name) {
  static std::string programName = name;
  static int argc = 1;
  static char* argv[] = {programName.data(), nullptr};
  static App app(argc, argv);
  return app;
}

// As TestApp, but left for the process's end: the input devices that sent events make go with
// the application, and at exit the list they leave has already gone.
template <typename App>
App& KeptTestApp(const char* name) {
  static auto* programName = new std::string(name);
  static int argc = 1;
  static char* argv[] = {programName->data(), nullptr};
  static App* app = new App(argc, argv);
  return *app;
}

}  // namespace zorvik::test
