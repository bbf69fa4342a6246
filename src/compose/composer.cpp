// SPDX-License-Identifier: MIT
#include "compose/composer.h"

#include <optional>
#include <string_view>

#include "capture/url.h"
#include "compose/serverdir.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "mail/message.h"
#include "text/fileutil.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

constexpr std::size_t kMaxField = 255;
constexpr char kUrlMarker = '\xFE';
constexpr char kChunkMarker = '\xFD';
constexpr char kFieldMarker = '\x9F';
constexpr std::size_t kLongDirectory = 60;

std::string Cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

bool HoldsLineBreak(const std::string& s) {
  return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The request text goes into the mail whole, and the mail's encoder takes a lone CR for a line
// break too: any of these would make a command line of its own in the gateway's script, or
// end a header. A mail-server request parts its lines by 0x9F instead. Null when none.
const char* LineBreakIn(const std::string& text) {
  for (const char c : text) {
    if (c == '\r') return "a carriage return";
    if (c == '\n') return "a line feed";
    if (c == '\0') return "a NUL byte";
  }
  return nullptr;
}

// A subject is one header line whatever the text held.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return s;
}

// One pass, so text inserted for a marker is never searched again. A null chunk leaves
// 0xFD bytes in place.
std::string FillTemplate(const std::string& tpl, const std::string& url, const std::string* chunk) {
  std::string out;
  out.reserve(tpl.size() + url.size());
  for (const char c : tpl) {
    if (c == kUrlMarker)
      out += url;
    else if (c == kChunkMarker && chunk)
      out += *chunk;
    else
      out += c;
  }
  return out;
}

// The composer's words when the role a request needs has no server to mail it to.
std::string NoServerRefusal(const char* role) {
  return std::string("No ") + role + " server selected";
}

constexpr std::string_view kPlaceholderEnd = " is a placeholder, which no mail reaches";

std::string PlaceholderRefusal(const char* role, const std::string& server) {
  return std::string("The ") + role + " server " + server + std::string(kPlaceholderEnd);
}

constexpr const char* kRoles[] = {"page", "binary", "FTP"};

class Composer {
 public:
  Composer(Context& ctx, Message& msg, const ComposeLog& log) : ctx_(ctx), msg_(msg), log_(log) {}

  // After "mailserver:" come the recipient, the subject and the body lines, parted by 0x9F.
  bool MailserverRequest(const std::string& text) {
    const std::string rest = text.substr(text.find("mailserver:") + 11);
    std::string recipient, subject, body;
    int fields = 0;
    for (const char c : rest) {
      if (fields < 2 && c == kFieldMarker) {
        ++fields;
        continue;
      }
      if (fields == 0)
        recipient += c;
      else if (fields == 1) {
        if (subject.size() < kMaxField) subject += c;
      } else {
        if (c == kFieldMarker)
          body += "\r\n";
        else
          body += c;
      }
    }
    recipient = Cut(recipient, kMaxField);
    if (!AcceptRecipient(recipient, "the mail-server request")) return false;
    msg_.Recipients.push_back({recipient, ""});
    msg_.Subject = subject;
    msg_.Body.push_back(body);
    log_("To: " + recipient);
    log_("Subject: " + subject);
    log_("Body: " + body);
    return true;
  }

  // A page or binary request in the HTTP style of server s; also an FTP URL whose server
  // takes URLs the way binary servers do.
  bool HttpRequest(const std::string& text, const std::string& s, const char* role, bool binary) {
    if (!AcceptServer(s, role)) return false;
    const std::string recipient = Cut(s, kMaxField);
    msg_.Recipients.push_back({recipient, ""});
    log_("To: " + recipient);
    msg_.Subject = OneLine(Cut(Value(s, "Subject"), kMaxField));
    log_("Subject: " + msg_.Subject);

    std::string body;
    if (!binary) {
      if (const auto tpl = Template(Value(s, "filePagesHttp")))
        body = FillTemplate(*tpl, text, nullptr);
      else
        body = Value(s, "verbPagesHttp") + " " + text;
    } else {
      const std::string chunk = ctx_.settings.chunks ? Value(s, "verbSplit") + " " +
                                                           std::to_string(ctx_.settings.chunkSize)
                                                     : Value(s, "NoChunk");
      const bool encoded = ctx_.settings.binaryFormat == 0 || ctx_.settings.binaryFormat == 2;
      if (const auto tpl = Template(Value(s, encoded ? "fileBinaryHttpU" : "fileBinaryHttpM")))
        body = FillTemplate(*tpl, text, &chunk);
      else
        body = Value(s, "verbBinaryHttp") + "  " + text;
    }
    msg_.Body.push_back(body);
    log_("Body: " + body);
    return true;
  }

  // An FTP command script for server s.
  bool FtpScript(const std::string& text, const std::string& s) {
    if (!AcceptServer(s, "FTP")) return false;
    const std::string recipient = Cut(s, kMaxField);
    msg_.Recipients.push_back({recipient, ""});
    log_("To: " + recipient);

    const std::string afterScheme = text.substr(6);
    const std::size_t hostEnd = afterScheme.find('/');
    const std::string host = afterScheme.substr(0, hostEnd);
    std::string dir, file;
    if (hostEnd != std::string::npos) {
      const std::string path = afterScheme.substr(hostEnd);  // starts with "/"
      const std::size_t last = path.rfind('/');
      dir = path.substr(0, last);
      file = path.substr(last + 1);
    }

    std::string body;
    auto line = [&body](const std::string& l) { body += l + "\r\n"; };
    line(Value(s, "open") + " " + host);
    line(Value(s, "binary"));
    const int format = ctx_.settings.binaryFormat;
    line(Value(s, format == 0 ? "uuencode" : format == 2 ? "btoa" : "mime"));
    line(ctx_.settings.chunks
             ? Value(s, "verbSplit") + " " + std::to_string(ctx_.settings.chunkSize) +
                   Value(s, "verbSplitsuffix")
             : Value(s, "nosplit"));
    if (!dir.empty()) {
      const std::string cd = Value(s, "cd") + " ";
      // A long path goes in two steps, split at the first slash from position 60 on; without
      // such a slash the whole path goes in one step.
      const std::size_t p =
          dir.size() >= kLongDirectory ? dir.find('/', kLongDirectory - 1) : std::string::npos;
      if (p == std::string::npos) {
        line(cd + dir);
      } else {
        line(cd + dir.substr(0, p));
        line(cd + dir.substr(p + 1));
      }
    }
    line(file.empty() ? Value(s, "ls") : "get " + file);
    line("quit");
    msg_.Body.push_back(body);
    log_("Body: " + body);
    return true;
  }

 private:
  std::string Value(const std::string& server, const char* key) const {
    return ReadServerValue(ctx_, server, key);
  }

  bool AcceptServer(const std::string& s, const char* role) {
    if (s.empty()) {
      log_(NoServerRefusal(role));
      return false;
    }
    if (!AcceptRecipient(s, std::string("the ") + role + " server name")) return false;
    // A template of the shipped directory: mailed, the request would reach nobody, and the
    // history would say it went.
    if (IsPlaceholderAddress(s)) {
      log_(PlaceholderRefusal(role, s));
      return false;
    }
    return true;
  }

  // A recipient goes into an SMTP command: it must be one line.
  bool AcceptRecipient(const std::string& r, const std::string& what) {
    if (r.empty()) {
      log_("No recipient in " + what);
      return false;
    }
    if (HoldsLineBreak(r)) {
      log_("Recipient refused: line break or NUL in " + what);
      return false;
    }
    return true;
  }

  // The template's text; none when no name is given, when the name is not a plain file name
  // of ProgramDir (the server directory may come from an update file), or when the file is
  // missing. A file that exists but cannot be read throws.
  std::optional<std::string> Template(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (!IsPlainFileName(name)) {
      log_("Template refused: " + name);
      return std::nullopt;
    }
    const std::string path = FindFileNoCase(ctx_.ProgramDir, name);
    if (!FileExists(path)) {
      log_("Template not found: " + name);
      return std::nullopt;
    }
    return ReadFileString(path);
  }

  Context& ctx_;
  Message& msg_;
  const ComposeLog& log_;
};

std::string ReadListFile(const Context& ctx, const char* name) {
  return ReadFileString(FindFileNoCase(ctx.ProgramDir, name));
}

}  // namespace

bool IsNoServerRefusal(const std::string& reason) {
  for (const char* role : kRoles) {
    if (reason == NoServerRefusal(role)) return true;
    const std::string head = std::string("The ") + role + " server ";
    if (reason.size() > head.size() + kPlaceholderEnd.size() && reason.rfind(head, 0) == 0 &&
        reason.compare(reason.size() - kPlaceholderEnd.size(), kPlaceholderEnd.size(),
                       kPlaceholderEnd) == 0)
      return true;
  }
  return false;
}

std::string ServersPageAdvice(const std::string& reason) {
  return reason + ": choose one on the Servers page";
}

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
         name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsBinaryUrl(const Context& ctx, const std::string& url) {
  if (!url.empty() && url.back() == '/') return false;
  std::string cut = url;
  const std::size_t extLength = URLExtension(url).size();
  if (extLength > 4 || extLength <= 1) cut = url.substr(0, url.find('?'));
  const std::string e = URLExtension(cut);
  if (e.find('/') != std::string::npos) return false;
  std::string list = "\n";
  list.append(ReadListFile(ctx, "nbinary.ext"))
      .append("\n")
      .append(ReadListFile(ctx, "unbinary.txt"));
  std::string wanted = "\n";
  wanted.append(LowerCase(e));
  return list.find(wanted) == std::string::npos;
}

bool ComposeRequest(Context& ctx, Message& msg, const std::string& text,
                    const ServerSelection& servers, const ComposeLog& log) {
  msg.Clear();
  const bool mailserver = IsMailserverRequest(text);
  if (!mailserver && !HasRequestScheme(text)) return false;
  if (const char* what = LineBreakIn(text)) {
    log(std::string("Request refused: the text holds ") + what);
    return false;
  }
  Composer c(ctx, msg, log);
  bool done = false;
  if (mailserver) {
    done = c.MailserverRequest(text);
  } else if (StartsWithNoCase(text, "ftp://")) {
    if (ReadServerValue(ctx, servers.ftp, "ftp") == "same")
      done = c.HttpRequest(text, servers.ftp, "FTP", true);
    else
      done = c.FtpScript(text, servers.ftp);
  } else {
    const bool binary = IsBinaryUrl(ctx, text);
    done = binary ? c.HttpRequest(text, servers.binary, "binary", true)
                  : c.HttpRequest(text, servers.pages, "page", false);
  }
  if (!done) msg.Clear();
  return done;
}

bool ComposeRequest(Context& ctx, Message& msg, const std::string& text,
                    const ServerSelection& servers) {
  return ComposeRequest(ctx, msg, text, servers,
                        [&ctx](const std::string& line) { WriteDebugLog(ctx, line); });
}

}  // namespace zorvik
