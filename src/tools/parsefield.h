// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <string_view>

namespace zorvik {

// The value of the header line name (with its colon and blank, "Subject: ") in a mail text:
// found where name starts the text or follows a CR LF, its letter case ignored (A to Z only);
// up to 1,024 characters after the name, cut at the first CR LF, case and blanks kept. Empty
// when no line starts with name. Only CR LF ends a line here.
std::string ParseField(std::string_view name, std::string_view text);
// The same for a text whose lines end in eol: CR LF, or LF in a text that holds no CR at all,
// giving what ParseField gives for that text with each LF made CR LF.
std::string ParseField(std::string_view name, std::string_view text, std::string_view eol);

// The whole decimal number between the first opener of subject and the first closer after
// it, blanks and control characters around it ignored; 0 when either is missing or what
// stands between is no number.
int PartNumberBetween(std::string_view subject, std::string_view opener, std::string_view closer);

// The part number a subject names, in the styles by-mail servers write it: "[2 of 5]" wins
// over "(part 2 of 5)", which wins over "(2/5)" (case counts). 0 when it names none.
int SubjectPartNumber(std::string_view subject);

}  // namespace zorvik
