// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace zorvik {

struct Context;

// The server directory's names by role: each list in file order.
struct ServerLists {
  std::vector<std::string> pages, binary, ftp;
};

// ProgramDir + "uservers.da2", found whatever the letter case of the file's name.
std::string ServerDirectoryPath(const Context& ctx);

// Which role lists a server's Type puts it in.
struct ServerRoles {
  bool pages = false, binary = false, ftp = false;
};
ServerRoles RolesOfType(int type);

// Fills the three role lists from the headers of the server directory, in file order (a
// name that heads two sections is listed twice). Empties them first.
// Throws FileError when the file cannot be opened; the lists are then left empty. The names
// listed take at most MaxServerListBytes of memory for the file's size (a string in each list
// a name goes to, with its characters): the headers after those are not listed.
void LoadServerDirectory(Context& ctx, ServerLists& lists);
std::size_t MaxServerListBytes(std::size_t fileBytes);

// An address at a domain reserved for examples (example, example.com, example.net,
// example.org and the names under them, and any name under example, invalid or test): a
// server directory's template, whose mail reaches nobody. Letter case does not count.
bool IsPlaceholderAddress(const std::string& address);

// The value of key in the server's record, read from the file as it is on disk now; empty
// when the file, the record or the key is missing. Never throws.
std::string ReadServerValue(const Context& ctx, const std::string& server, const std::string& key);

}  // namespace zorvik
