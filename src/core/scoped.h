// SPDX-License-Identifier: MIT
#pragma once

namespace zorvik {

// Holds a value for a scope, then puts back what was there (not a fixed value: a nested
// holder must not undo an outer one's).
template <typename T>
class Scoped {
 public:
  Scoped(T& place, T value) : place_(place), old_(place) { place_ = value; }
  ~Scoped() { place_ = old_; }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

 private:
  T& place_;
  T old_;
};

}  // namespace zorvik
