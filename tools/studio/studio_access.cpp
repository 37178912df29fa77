// The token and path checks of the studio. The token is compared in constant time and never
// leaves the machine except in the address printed for the user.
#include "tools/studio/studio_access.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace tools::studio {

// Draws the studio's token, checks requests against it and turns requested paths into real ones.
// Refusal tests the Host, then the cookie that CookieValue picks out, then the token header for
// methods other than GET and HEAD, with SameSecret comparing. FileInside works apart from the
// token, using PrivateName on each part of a path. Nothing is kept here between calls: the caller
// holds the token and passes it in.
bool NewToken(std::string* token, std::string* error) {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so each round continues at
  // bytes + got; the token is not touched until all 16 are there.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot draw a random token: ") + std::strerror(errno);
      return false;
    }
    got += size_t(n);
  }
  static const char kDigits[] = "0123456789abcdef";
  token->clear();
  for (unsigned char b : bytes) {
    token->push_back(kDigits[b >> 4]);
    token->push_back(kDigits[b & 15]);
  }
  return true;
}

bool SameSecret(const std::string& a, const std::string& b) {
  // This also keeps b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differing bits pile up in diff without an early exit.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::optional<std::string> CookieValue(const std::string& header, const std::string& name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(at, end - at);
    size_t first = part.find_first_not_of(' ');
    part = first == std::string::npos ? "" : part.substr(first);
    // The size test makes part[name.size()] valid, and the '=' there keeps a longer name such as
    // pictavo_studio2 from matching.
    if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=')
      return part.substr(name.size() + 1);
    at = end + 1;
  }
  return std::nullopt;
}

std::string Refusal(const RequestPass& request, const std::string& token, int port) {
  const std::string p = ":" + std::to_string(port);
  if (request.host != "127.0.0.1" + p && request.host != "localhost" + p)
    return "refused: the Host header must be 127.0.0.1" + p + " or localhost" + p;
  std::optional<std::string> cookie = CookieValue(request.cookie, kCookieName);
  if (!cookie || !SameSecret(*cookie, token))
    return "refused: no studio cookie; open the address pictavo studio printed, with its token";
  // Browsers attach cookies by themselves, but a page's script has to set this header on purpose.
  if (request.method != "GET" && request.method != "HEAD" && !SameSecret(request.token_header, token))
    return std::string("refused: a request that changes something needs the ") + kTokenHeader + " header";
  return "";
}

// An empty name also comes from a trailing slash: "pictures/" iterates as "pictures" and "".
bool PrivateName(const std::string& name) { return name.empty() || name[0] == '.' || name.back() == '~'; }

bool FileInside(const std::string& dir, const std::string& relative, std::string* path, std::string* why) {
  fs::path rel(relative);
  // System calls would end the path at a NUL byte.
  if (relative.empty() || rel.is_absolute() || relative.find('\0') != std::string::npos) {
    *why = "not a file of the show's folder";
    return false;
  }
  for (const fs::path& part : rel) {
    if (part == "..") {
      *why = "a path with \"..\" is refused";
      return false;
    }
    if (part != "." && PrivateName(part.string())) {
      *why = "the studio's own files are not served";
      return false;
    }
  }
  std::error_code ec;
  fs::path root = fs::canonical(dir, ec);
  if (ec) {
    *why = "the show's folder is gone";
    return false;
  }
  // Both sides have their symlinks resolved, so the comparison below sees real locations.
  fs::path target = fs::canonical(root / rel, ec);
  if (ec) {
    *why = "no such file";
    return false;
  }
  // Compares whole components, not characters: for root /a/show, the target /a/show2/x stops at
  // show against show2 and is refused.
  auto [r, t] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  if (r != root.end()) {
    *why = "the path leads out of the show's folder";
    return false;
  }
  *path = target.string();
  return true;
}

}  // namespace tools::studio
