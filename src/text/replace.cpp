// SPDX-License-Identifier: MIT
#include "text/replace.h"

#include <vector>

namespace zorvik {

std::string ReplaceFirst(const std::string& pattern, const std::string& text,
                         const std::string& replacement) {
  if (pattern.empty()) return text;
  const auto p = text.find(pattern);
  if (p == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() - pattern.size() + replacement.size());
  out.append(text, 0, p).append(replacement).append(text, p + pattern.size());
  return out;
}

namespace {

std::string ReplaceEachOnce(const std::string& pattern, const std::string& text,
                            const std::string& replacement) {
  std::string out;
  std::size_t from = 0;
  for (auto p = text.find(pattern); p != std::string::npos; p = text.find(pattern, from)) {
    out.append(text, from, p - from).append(replacement);
    from = p + pattern.size();
  }
  out.append(text, from);
  return out;
}

}  // namespace

// The first occurrence after a replacement can start at most pattern.size() - 1 characters
// before the replacement, and nothing before that holds one. So the text is streamed once
// through a matcher; on a match the pattern leaves the output, the replacement is pushed in
// front of the unread input, and the matcher state is rebuilt from the output's tail.
std::string ReplaceAll(const std::string& pattern, const std::string& text,
                       const std::string& replacement) {
  if (pattern.empty()) return text;
  const auto first = text.find(pattern);
  if (first == std::string::npos) return text;
  if (replacement.find(pattern) != std::string::npos)
    return ReplaceEachOnce(pattern, text, replacement);

  const std::size_t m = pattern.size();
  std::vector<std::size_t> fail(m, 0);  // KMP failure function
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = fail[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    fail[i] = k;
  }
  auto step = [&](std::size_t state, char c) {
    while (state > 0 && (state == m || pattern[state] != c)) state = fail[state - 1];
    if (pattern[state] == c) ++state;
    return state;
  };

  const std::size_t cap = text.size() * 16 + (std::size_t{1} << 20);
  std::string out(text, 0, first);  // holds no occurrence, ends with no partial one we need
  out.reserve(text.size());
  std::size_t state = 0;
  {
    const std::size_t tail = out.size() > m - 1 ? out.size() - (m - 1) : 0;
    for (std::size_t i = tail; i < out.size(); ++i) state = step(state, out[i]);
  }
  std::string pending;  // unread input in front of text[pos], stored reversed
  std::size_t pos = first;
  while (!pending.empty() || pos < text.size()) {
    if (pending.empty() && state == 0) {
      // Nothing half-matched: jump to the next occurrence in the unread text in one go.
      auto next = text.find(pattern, pos);
      if (next == std::string::npos) next = text.size();
      out.append(text, pos, next - pos);
      pos = next;
      if (pos == text.size()) break;
    }
    char c;
    if (!pending.empty()) {
      c = pending.back();
      pending.pop_back();
    } else {
      c = text[pos++];
    }
    out.push_back(c);
    state = step(state, c);
    if (state != m) continue;
    out.resize(out.size() - m);
    pending.append(replacement.rbegin(), replacement.rend());
    state = 0;
    const std::size_t tail = out.size() > m - 1 ? out.size() - (m - 1) : 0;
    for (std::size_t i = tail; i < out.size(); ++i) state = step(state, out[i]);
    if (out.size() + pending.size() > cap) break;
  }
  out.append(pending.rbegin(), pending.rend());
  if (pos < text.size()) out.append(text, pos);
  if (out.size() > cap) out.resize(cap);
  return out;
}

}  // namespace zorvik
