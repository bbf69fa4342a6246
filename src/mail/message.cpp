// SPDX-License-Identifier: MIT
#include "mail/message.h"

namespace zorvik {

void Message::Clear() { *this = Message{}; }

std::string Message::BodyText() const {
  std::string out;
  for (const auto& item : Body) out += item + "\r\n";
  return out;
}

}  // namespace zorvik
