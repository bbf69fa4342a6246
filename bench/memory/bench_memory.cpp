// SPDX-License-Identifier: MIT
// bench_memory KIND PATH: loads one file the way the program does and prints the peak resident
// memory of the process against the file's size. KIND is
//   mail       PATH is a mail file (Message::LoadFromFile)
//   lists      PATH is a folder holding History.Dat, Queue.Dat, HotList.Dat (LoadRequestLists)
//   serverdir  PATH is a folder holding uservers.da2 (LoadServerDirectory)
//   reply      PATH is a folder of mails, each a gateway's reply or a part of one: the mailbox
//              intake takes them in name order (ReplyStore::take, the mail handed over in
//              pieces of 1 MiB), then joins what is complete (joinComplete); PATH/saved/ gets
//              the files
//   none       nothing is loaded: the process's own baseline
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compose/serverdir.h"
#include "core/context.h"
#include "mail/message.h"
#include "records/records.h"
#include "text/readastr.h"
#include "tools/inbox.h"

namespace {

// Peak resident set size (VmHWM) in KiB, or -1.
long PeakKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

long long SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

std::string Folder(std::string path) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_memory mail|lists|serverdir|reply|none PATH\n", stderr);
    return 2;
  }
  const std::string kind = argv[1], path = argv[2];
  try {
    long long bytes = 0;
    std::string result = "-";  // what the load produced
    if (kind == "mail") {
      zorvik::Message m;
      m.LoadFromFile(path);
      bytes = SizeOf(path);
      std::size_t lines = 0;  // an item holds one line more than it holds line breaks
      for (const auto& item : m.Body) {
        ++lines;
        for (std::size_t at = item.find("\r\n"); at != std::string::npos;
             at = item.find("\r\n", at + 2))
          ++lines;
      }
      result = "body_lines=" + std::to_string(lines) +
               ",headers=" + std::to_string(m.Headers.size()) +
               ",to=" + std::to_string(m.Recipients.size()) +
               ",files=" + std::to_string(m.Attachments.size());
    } else if (kind == "lists") {
      zorvik::Context ctx;
      ctx.ProgramDir = Folder(path);
      zorvik::Lines history, queue;
      zorvik::PackedLines hot;  // as the program keeps it
      zorvik::RequestFiles files;
      std::string reported;
      try {
        zorvik::LoadRequestLists(ctx, history, queue, hot, files);
      } catch (const zorvik::FileError&) {
        reported = ",reported";  // lines with text left out; the lists hold what was loaded
      }
      for (const char* name : {"History.Dat", "Queue.Dat", "HotList.Dat"})
        bytes += SizeOf(ctx.ProgramDir + name);
      result = "lines=" + std::to_string(history.size() + queue.size() + hot.size()) + reported;
    } else if (kind == "serverdir") {
      zorvik::Context ctx;
      ctx.ProgramDir = Folder(path);
      zorvik::ServerLists lists;
      zorvik::LoadServerDirectory(ctx, lists);
      bytes = SizeOf(ctx.ProgramDir + "uservers.da2");
      result =
          "listed=" + std::to_string(lists.pages.size() + lists.binary.size() + lists.ftp.size());
    } else if (kind == "reply") {
      namespace fs = std::filesystem;
      std::vector<std::string> mails;
      for (const auto& e : fs::directory_iterator(path))
        if (e.is_regular_file()) mails.push_back(e.path().string());
      std::sort(mails.begin(), mails.end());
      zorvik::Context ctx;
      ctx.ProgramDir = Folder(path) + "program/";
      fs::create_directories(ctx.ProgramDir);
      const std::string saved = Folder(path) + "saved";
      int files = 0;
      {
        zorvik::ReplyStore store(ctx);
        for (const std::string& mail : mails) {
          bytes += SizeOf(mail);
          store.take(
              mail,
              [&mail](const std::function<void(std::string_view)>& piece) {
                std::ifstream in(mail, std::ios::binary);
                std::string buf(std::size_t{1} << 20, '\0');
                while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) ||
                       in.gcount() > 0)
                  piece(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())));
              },
              saved, [&files](const zorvik::SavedReply&) { ++files; });
        }
        store.joinComplete(
            saved, [&files](const zorvik::SavedReply&) { ++files; },
            [](const std::string& p) { std::fprintf(stderr, "%s\n", p.c_str()); });
      }
      result = "files=" + std::to_string(files);
    } else if (kind != "none") {
      std::fprintf(stderr, "bench_memory: unknown kind %s\n", kind.c_str());
      return 2;
    }
    std::printf("kind %s file_bytes %lld result %s peak_kib %ld\n", kind.c_str(), bytes,
                result.c_str(), PeakKiB());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_memory: %s\n", e.what());
    return 1;
  }
}
