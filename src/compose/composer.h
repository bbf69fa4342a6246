// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <string>

#include "core/settings.h"

namespace zorvik {

struct Context;
class Message;

// Where the composer's log lines go.
using ComposeLog = std::function<void(const std::string&)>;

// Clears msg, then writes the request mail for text (a URL or a mail-server request) in the
// command language of the selected server. False when the text is no request, when it holds a
// CR, LF or NUL anywhere (a mail-server request parts its lines by 0x9F), or when the server
// of the role it needs is not selected, its name is not one line or it is a placeholder
// (IsPlaceholderAddress), or a mail-server request has no recipient (the reason is logged);
// msg then stays clear.
// Log lines go to the debug log (WriteDebugLog). A template file that cannot be read throws.
bool ComposeRequest(Context& ctx, Message& msg, const std::string& text,
                    const ServerSelection& servers);
// The same, with the log lines handed to log instead.
bool ComposeRequest(Context& ctx, Message& msg, const std::string& text,
                    const ServerSelection& servers, const ComposeLog& log);

// Whether the reason is the composer's refusal of a request whose role has no server
// selected ("No binary server selected"), or a placeholder ("The binary server NAME is a
// placeholder, which no mail reaches"): the user's choice on the Servers page is missing.
bool IsNoServerRefusal(const std::string& reason);
// Such a reason as the user is told it: with the page where the choice is made.
std::string ServersPageAdvice(const std::string& reason);

// True when the URL names something other than a page: its extension, in lower case, begins
// no line of ProgramDir's nbinary.ext or unbinary.txt. A URL ending in "/", or whose extension
// holds a "/", is a page. When the extension is longer than 4 characters or shorter than 2,
// the query ("?" on) is cut off first.
bool IsBinaryUrl(const Context& ctx, const std::string& url);

// A template name from the server directory is used only when it names a plain file of
// ProgramDir: not empty, no "/", "\", ".." or NUL.
bool IsPlainFileName(const std::string& name);

}  // namespace zorvik
