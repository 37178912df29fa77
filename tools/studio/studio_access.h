// Who may talk to the studio and which files it hands out: the random token of the printed
// address, the cookie it is exchanged for, the Host header (so that a page of another site that
// renames itself 127.0.0.1 by DNS gets nothing), the token header of every request that changes
// something, and paths that stay inside the show's folder.
#pragma once
#include <optional>
#include <string>

namespace tools::studio {

inline constexpr char kCookieName[] = "pictavo_studio";
inline constexpr char kTokenHeader[] = "X-Pictavo-Token";

// 32 hex digits of 128 random bits from the kernel.
bool NewToken(std::string* token, std::string* error);

// What a request brings that decides whether it is let in.
struct RequestPass {
  std::string method;
  std::string host;          // the Host header
  std::string cookie;        // the Cookie header, all of it
  std::string token_header;  // X-Pictavo-Token
};
// Empty when the request may pass; otherwise the one line its 403 says.
std::string Refusal(const RequestPass& request, const std::string& token, int port);
// The value of one cookie in a Cookie header, or nothing.
std::optional<std::string> CookieValue(const std::string& header, const std::string& name);
// Compares in a time that does not depend on where the texts differ.
bool SameSecret(const std::string& a, const std::string& b);

// The file a URL path names inside dir, or why none may be served: no "..", no hidden name (the
// lock and the autosave among them), nothing behind a symlink that leads out of dir.
bool FileInside(const std::string& dir, const std::string& relative, std::string* path, std::string* why);
// True for the names the studio keeps to itself: hidden files and the autosave.
bool PrivateName(const std::string& name);

}  // namespace tools::studio
