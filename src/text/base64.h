// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <string_view>

namespace zorvik {

// The bytes in the base64 alphabet of RFC 4648 ("+/"), padded with "=", on one line.
std::string EncodeBase64(std::string_view bytes);

}  // namespace zorvik
