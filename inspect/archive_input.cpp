// Every member is read through one bounded loop, so that what a header claims never decides how
// much is decompressed: a member is cut where its bound is, and the whole archive stops at
// kArchiveTotalBytes however its members are laid out. A member is looked at from its head, which
// says whether it can be a show, and only then read on.
#include "inspect/archive_input.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "authoring/show_rules.h"
#include "authoring/whole_files.h"
#include "inspect/archive_input_reader.h"

namespace fs = std::filesystem;

namespace inspect {
namespace {

constexpr uint64_t kShowBytes = authoring::kShowFileInput.bytes;

std::optional<int64_t> ModifiedTime(archive_entry* entry) {
  if (!archive_entry_mtime_is_set(entry)) return std::nullopt;
  return int64_t(archive_entry_mtime(entry));
}

std::string MegabytesText(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

bool SizeOver(archive_entry* entry, uint64_t bytes) {
  return archive_entry_size_is_set(entry) && uint64_t(archive_entry_size(entry)) > bytes;
}

// Reads the member data is at as a show when its header says it can be one: its head first,
// which decides, then the rest up to the largest show (cut there if the header lies; with no
// size in its header, a member that holds more is none). False with data->error when reading fails.
bool ReadShow(archive_entry* entry, MemberData* data, std::optional<std::vector<uint8_t>>* show) {
  if (!ReadHead(data, kShowProbeBytes)) return false;
  if (SizeOver(entry, kShowBytes) || authoring::NotAShowReason(data->head)) return true;
  if (!ReadHead(data, kShowBytes + 1)) return false;
  if (data->head.size() > kShowBytes && !archive_entry_size_is_set(entry)) return true;
  std::vector<uint8_t> bytes(data->head.begin(), data->head.begin() + std::min<size_t>(data->head.size(), kShowBytes));
  if (!authoring::NotAShowReason(bytes)) *show = std::move(bytes);
  return true;
}

// kRefused: an archive too large to be held, which the rest of the outer one need not stop for.
enum class Inner { kOpened, kNone, kRefused, kFailed };

// Opens the member data is at as an archive, read on from its head. A 7z can only be read out of
// order, so it alone is held in memory, up to kArchiveMemberBytes.
Inner OpenInner(archive_entry* entry, MemberData* data, Reader* inner, std::string* error) {
  static const uint8_t k7zSignature[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
  if (!ReadHead(data, sizeof k7zSignature)) {
    *error = data->error;
    return Inner::kFailed;
  }
  bool seven_zip = data->head.size() >= sizeof k7zSignature &&
                   std::equal(std::begin(k7zSignature), std::end(k7zSignature), data->head.begin());
  if (!seven_zip) {
    if (inner->OpenMember(data)) return Inner::kOpened;
    if (!data->error.empty()) {
      *error = data->error;
      return Inner::kFailed;
    }
    return Inner::kNone;
  }
  std::string too_large =
      "a 7z archive inside another is read whole, and this one holds more than " + MegabytesText(kArchiveMemberBytes);
  if (SizeOver(entry, kArchiveMemberBytes)) {
    *error = too_large;
    return Inner::kRefused;
  }
  if (!ReadHead(data, kArchiveMemberBytes + 1)) {
    *error = data->error;
    return Inner::kFailed;
  }
  if (!data->ended) {
    *error = too_large;
    return Inner::kRefused;
  }
  return inner->OpenMemory(data->head) ? Inner::kOpened : Inner::kNone;
}

struct Walk {
  const std::function<void(ArchiveShow&&)>& found;
  Budget budget{kArchiveTotalBytes};
  std::string error;
  std::string passed_over;  // the first member that could not be read, told of once the walk is done
};

bool WalkArchive(Reader& reader, const std::string& label, const std::string& prefix, int depth, Walk* walk);

// Looks at one member: a show is reported, an archive within the nesting depth walked as it is
// read, and anything else passed over from where looking at it stopped.
bool WalkMember(Reader& reader, archive_entry* entry, const std::string& label, const std::string& prefix, int depth,
                Walk* walk) {
  std::string name = prefix + EntryName(entry);
  MemberData data{&reader, &walk->budget};
  std::optional<std::vector<uint8_t>> show;
  std::string why;
  if (!ReadShow(entry, &data, &show)) {
    // A member that cannot be decrypted or decompressed leaves the members behind it readable.
    if (data.fatal) walk->error = label + "!" + name + ": " + data.error;
    if (!data.fatal && walk->passed_over.empty()) walk->passed_over = label + "!" + name + ": " + data.error;
    return !data.fatal;
  }
  if (show) {
    walk->found(ArchiveShow{name, ModifiedTime(entry), std::move(*show)});
    return true;
  }
  if (depth < kArchiveNestingDepth) {
    Reader inner;
    Inner opened = OpenInner(entry, &data, &inner, &why);
    if (opened == Inner::kFailed) {
      walk->error = label + "!" + name + ": " + why;
      return false;
    }
    if (opened == Inner::kRefused && walk->passed_over.empty()) walk->passed_over = label + "!" + name + ": " + why;
    if (opened == Inner::kOpened && !WalkArchive(inner, label, name + "!", depth + 1, walk)) {
      // Only a failure of the outer archive itself ends its walk; a damaged inner one is told of.
      if (data.fatal) return false;
      if (walk->passed_over.empty()) walk->passed_over = walk->error;
      walk->error.clear();
    }
  }
  if (!data.ended && !SkipData(reader, &walk->budget, &why)) {
    walk->error = label + "!" + name + ": " + why;
    return false;
  }
  return true;
}

void TellDamaged(const Reader& reader, const std::string& label, const std::string& prefix, Walk* walk) {
  walk->error = label + (prefix.empty() ? "" : "!" + prefix.substr(0, prefix.size() - 1)) +
                ": damaged archive: " + reader.Error();
}

// Walks the members from the one the reader is at, whose header is entry, to the end.
bool WalkFrom(Reader& reader, archive_entry* entry, const std::string& label, const std::string& prefix, int depth,
              Walk* walk) {
  for (;;) {
    if (archive_entry_filetype(entry) == AE_IFREG ? !WalkMember(reader, entry, label, prefix, depth, walk)
                                                  : !SkipData(reader, &walk->budget, &walk->error))
      return false;
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return true;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      TellDamaged(reader, label, prefix, walk);
      return false;
    }
  }
}

bool WalkArchive(Reader& reader, const std::string& label, const std::string& prefix, int depth, Walk* walk) {
  archive_entry* entry = nullptr;
  int status = archive_read_next_header(reader.get(), &entry);
  if (status == ARCHIVE_EOF) return true;
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
    TellDamaged(reader, label, prefix, walk);
    return false;
  }
  return WalkFrom(reader, entry, label, prefix, depth, walk);
}

// Reads the member the archive is at as the show a path names: refused when its header says it
// is larger than a show, cut at the largest show when it lies.
bool ReadNamedShow(Reader& reader, archive_entry* entry, const std::string& where, Budget* budget, ArchiveShow* show,
                   std::string* error) {
  if (SizeOver(entry, kShowBytes)) {
    *error = where + ": too large for a show file (" + std::to_string(archive_entry_size(entry)) + " bytes)";
    return false;
  }
  MemberData data{&reader, budget};
  if (!ReadHead(&data, kShowBytes + 1)) {
    *error = where + ": " + data.error;
    return false;
  }
  if (data.head.size() > kShowBytes && !archive_entry_size_is_set(entry)) {
    *error = where + ": too large for a show file (more than " + std::to_string(kShowBytes) + " bytes)";
    return false;
  }
  data.head.resize(std::min<size_t>(data.head.size(), kShowBytes));
  show->modified = ModifiedTime(entry);
  show->bytes = std::move(data.head);
  return true;
}

// Finds the member that rest names in the open archive, going into nested archives for a name
// with '!' in it, each read as it is decompressed.
bool FindMember(Reader& reader, const std::string& label, const std::string& rest, int depth, Budget* budget,
                ArchiveShow* show, std::string* error) {
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      *error = label + ": damaged archive: " + reader.Error();
      return false;
    }
    std::string name = EntryName(entry);
    bool regular = archive_entry_filetype(entry) == AE_IFREG;
    if (regular && name == rest) return ReadNamedShow(reader, entry, label + "!" + rest, budget, show, error);
    if (regular && rest.size() > name.size() + 1 && rest.rfind(name + "!", 0) == 0) {
      if (depth >= kArchiveNestingDepth) {
        *error = label + "!" + name + ": archives nested more than " + std::to_string(kArchiveNestingDepth) +
                 " deep are not read";
        return false;
      }
      MemberData data{&reader, budget};
      Reader inner;
      std::string why;
      Inner opened = OpenInner(entry, &data, &inner, &why);
      if (opened == Inner::kFailed || opened == Inner::kRefused) {
        *error = label + "!" + name + ": " + why;
        return false;
      }
      if (opened == Inner::kOpened)
        return FindMember(inner, label + "!" + name, rest.substr(name.size() + 1), depth + 1, budget, show, error);
    }
    std::string why;
    if (!SkipData(reader, budget, &why)) {
      *error = label + ": " + why;
      return false;
    }
  }
  *error = label + ": no member " + rest;
  return false;
}

// Opens the regular file at path as an archive at its first member's header. A block of zeros
// opens as an empty tar: only an archive with a member counts.
bool OpenAtFirstMember(const std::string& path, Reader* reader, archive_entry** entry) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || !reader->OpenFile(path)) return false;
  int status = archive_read_next_header(reader->get(), entry);
  return status == ARCHIVE_OK || status == ARCHIVE_WARN;
}

}  // namespace

bool IsArchiveFile(const std::string& path) {
  Reader reader;
  archive_entry* entry = nullptr;
  return OpenAtFirstMember(path, &reader, &entry);
}

bool ReadArchiveMember(const std::string& path, ArchiveShow* show, std::string* error) {
  for (size_t bang = path.find('!'); bang != std::string::npos; bang = path.find('!', bang + 1)) {
    std::string archive_path = path.substr(0, bang);
    if (!IsArchiveFile(archive_path)) continue;
    Reader reader;
    if (!reader.OpenFile(archive_path)) break;
    Budget budget{kArchiveTotalBytes};
    show->member = path.substr(bang + 1);
    return FindMember(reader, archive_path, show->member, 1, &budget, show, error);
  }
  *error = path + ": no such file";
  return false;
}

bool ReadArchiveMember(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  ArchiveShow show;
  bool read = ReadArchiveMember(path, &show, error);
  *bytes = std::move(show.bytes);
  return read;
}

bool ForEachArchiveShow(const std::string& path, const std::function<void(ArchiveShow&&)>& found, std::string* error) {
  Reader reader;
  if (!reader.OpenFile(path)) {
    *error = path + ": not an archive: " + reader.Error();
    return false;
  }
  Walk walk{found, Budget{kArchiveTotalBytes}, {}, {}};
  if (WalkArchive(reader, path, "", 1, &walk) && walk.passed_over.empty()) return true;
  *error = walk.error.empty() ? walk.passed_over : walk.error;
  return false;
}

ArchiveScan ScanArchiveFile(const std::string& path, const std::function<void(ArchiveShow&&)>& found,
                            std::string* error) {
  Reader reader;
  archive_entry* entry = nullptr;
  if (!OpenAtFirstMember(path, &reader, &entry)) return ArchiveScan::kNotAnArchive;
  Walk walk{found, Budget{kArchiveTotalBytes}, {}, {}};
  if (WalkFrom(reader, entry, path, "", 1, &walk) && walk.passed_over.empty()) return ArchiveScan::kWhole;
  *error = walk.error.empty() ? walk.passed_over : walk.error;
  return ArchiveScan::kDamaged;
}

bool ReadOnlyShowOfArchive(const std::string& path, ArchiveShow* show, std::string* error) {
  std::vector<std::string> names;
  bool whole = ForEachArchiveShow(
      path,
      [&](ArchiveShow&& found) {
        names.push_back(found.member);
        if (names.size() == 1) *show = std::move(found);
      },
      error);
  if (!whole) return false;
  if (names.size() == 1) return true;
  if (names.empty()) {
    *error = path + ": an archive that holds no show";
    return false;
  }
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  *error = path + ": an archive that holds " + std::to_string(names.size()) + " shows, name one as " + path +
           "!MEMBER: " + list;
  return false;
}

}  // namespace inspect
