// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace zorvik {

struct Context;

// Starts with http://, https://, ftp://, news: or gopher:// (scheme in any case).
bool HasRequestScheme(const std::string& text);

// HasRequestScheme, and the text holds no CR.
bool IsSupportedURL(const std::string& text);

// Holds "mailserver:" and does not start with one of the schemes.
bool IsMailserverRequest(const std::string& text);

// Cuts a URL to the part really wanted: an embedded ftp:// URL, else a second http:// or
// https:// URL, else the text before the first "#". Only http:// and https:// URLs change.
std::string NormaliseURL(const std::string& url);

// The text after the last "."; empty when there is none or the text ends with "/".
std::string URLExtension(const std::string& url);

// Appends "/" to a URL with fewer than three slashes (mail-server requests excepted).
std::string CompleteURL(const std::string& url);

// Policy 0 asks always, 1 for zip and exe, 2 never; any other value asks.
bool NeedsConfirmation(const std::string& url, int policy);

// The Yes/No question verb + url + " by e-mail?", shown with the main window out of sight.
bool AskToConfirm(Context& ctx, const std::string& url, const std::string& verb);

// AskToConfirm when the policy asks, else true.
bool ConfirmRequest(Context& ctx, const std::string& url, const std::string& verb, int policy);

}  // namespace zorvik
