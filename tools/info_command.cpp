// The listing is the show reader's; here whether its problems decide the exit code, and, for a
// show read from an archive, where it was found and the member's time stamp.
#include "tools/info_command.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/printable_text.h"
#include "inspect/info_listing.h"
#include "inspect/show_reader.h"

namespace tools {

using namespace authoring;
using namespace inspect;

Command AddInfoCommand(CLI::App& app) {
  struct Arguments {
    std::string show;
    bool json = false, check = false;
  };
  auto a = std::make_shared<Arguments>();
  CLI::App* info = app.add_subcommand("info", "List the slides of a show and what would stop the player");
  info->add_option("SHOW", a->show, "The show file")->required();
  info->add_flag("--json", a->json, "Write JSON instead of a table (its layout: README)");
  info->add_flag("--check", a->check, "Exit with 1 when anything would stop the player");
  info->footer("A show in an archive (ARCHIVE!MEMBER) is listed behind a member: line with the member's time stamp.");
  return {info, [a] { return RunInfo(a->show, a->json, a->check, std::cout, std::cerr); }, nullptr};
}

namespace {

// A time stamp as people read it, in the local time zone as other listings of archives show it;
// for programs in UTC.
std::string TimeText(int64_t seconds, bool utc) {
  std::time_t t = std::time_t(seconds);
  std::tm parts{};
  if (!(utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts))) return "?";
  char text[32];
  std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::string MemberLine(const std::string& archive, const ArchiveShow& member) {
  std::string line = "member: " + PrintableText(member.member) + " in " + PrintableText(archive);
  if (member.modified) line += ", modified " + TimeText(*member.modified, false);
  return line + "\n";
}

// The member's object goes in after the file's name; the listing's own text is kept as it is, since
// it writes its durations in a way of its own.
std::string WithMember(const std::string& listing, const std::string& archive, const ArchiveShow& member) {
  nlohmann::ordered_json object;
  object["archive"] = archive;
  object["path"] = member.member;
  object["modified"] = member.modified ? nlohmann::ordered_json(TimeText(*member.modified, true)) : nullptr;
  std::string text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) text.insert(at + 1, "  ");
  const std::string after = "\n  \"size\":";
  size_t at = listing.find(after);
  if (at == std::string::npos) return listing;
  return listing.substr(0, at) + "\n  \"member\": " + text + "," + listing.substr(at);
}

}  // namespace

int RunInfo(const std::string& show, bool json, bool check, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  bool in_archive = false;
  ArchiveShow member;
  if (!ReadShowInput(show, &bytes, err, &in_archive, &member)) return kExitBadInput;
  // A bare archive is the whole path; a named member is what follows the archive's name.
  std::string archive = NamesArchiveMember(show) ? show.substr(0, show.size() - member.member.size() - 1) : show;
  // JSON escapes the file name itself; the table goes to a terminal as it is.
  if (json) {
    std::string listing = InfoJson(ShowLabel(show), bytes);
    out << (in_archive ? WithMember(listing, archive, member) : listing);
  } else {
    out << (in_archive ? MemberLine(archive, member) : "") << InfoTable(PrintableText(ShowLabel(show)), bytes);
  }
  if (!check) return kExitOk;
  ShowInspection info = InspectShow(bytes);
  bool stops = std::any_of(info.problems.begin(), info.problems.end(), [](const ShowProblem& p) { return p.reached; });
  return stops ? kExitBadInput : kExitOk;
}

}  // namespace tools
