// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "mail/mailbox.h"

namespace zorvik::test {

// The text of the MailboxError that call raises, "" when it runs through; its kind in *kind when
// asked for.
template <typename F>
std::string FailureOf(F call, MailboxError::Kind* kind = nullptr) {
  try {
    call();
  } catch (const MailboxError& e) {
    if (kind != nullptr) *kind = e.kind();
    return e.what();
  }
  return "";
}

}  // namespace zorvik::test
