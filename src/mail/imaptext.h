// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvik {

// A folder name as IMAP writes it, in modified UTF-7 (RFC 3501 section 5.1.3), from the
// program's text (UTF-8 where the whole name is well-formed UTF-8, else Windows-1252).
std::string ImapFolderName(const std::string& name);

// The text as a quoted string; nullopt when it cannot be one (bytes above 127, CR, LF or
// NUL): it then goes as a literal.
std::optional<std::string> ImapQuoted(const std::string& text);

// The UIDs, sorted and without repeats, as UID sets ("3:7,9,12:13") of at most maxLength
// bytes each.
std::vector<std::string> ImapUidSets(std::vector<std::uint32_t> uids, std::size_t maxLength);

}  // namespace zorvik
