// SPDX-License-Identifier: MIT
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "cli/qtservices.h"

#ifndef ZORVIK_MODULE_FROM_BIN
#define ZORVIK_MODULE_FROM_BIN "../libexec/zorvik/"
#endif

namespace zorvik::cli {

namespace {

// The folder of the running binary, with its trailing "/"; never the current folder or a path
// from the environment, so that nobody else's code can be slipped in.
std::string BinaryFolder() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) throw std::runtime_error("cannot find the tool's own folder for its Qt module");
  const std::string path(buf, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

QtServices& QtModule::services() {
  if (services_) return *services_;
  const std::string bin = BinaryFolder();
  std::string path = bin + kQtModuleName;
  if (!IsFile(path)) path = bin + ZORVIK_MODULE_FROM_BIN + kQtModuleName;
  // Never unloaded: Qt does not expect to leave a running process.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    throw std::runtime_error("cannot load the tool's Qt module: " + std::string(why ? why : path));
  }
  void* symbol = ::dlsym(handle, kMakeQtServices);
  if (!symbol) throw std::runtime_error("cannot load the tool's Qt module: no entry in " + path);
  services_.reset(reinterpret_cast<MakeQtServicesFn>(symbol)());
  if (!services_) throw std::runtime_error("the tool's Qt module did not start: " + path);
  return *services_;
}

}  // namespace zorvik::cli
