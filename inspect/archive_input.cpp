// Every member is read through one bounded loop, so that what a header claims never decides how
// much is decompressed: a member is cut where its bound is, and the whole archive stops at
// kArchiveTotalBytes however its members are laid out.
#include "inspect/archive_input.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <optional>

#include "authoring/show_rules.h"
#include "authoring/whole_files.h"

namespace fs = std::filesystem;

namespace inspect {
namespace {

constexpr uint64_t kShowBytes = authoring::kShowFileInput.bytes;

// What an archive and the archives nested in it may still decompress.
struct Budget {
  uint64_t left = kArchiveTotalBytes;
};

// One archive open for reading, freed with it. Formats are named one by one: a text format such
// as mtree would take a plain file for an archive and read the files it lists from disk.
class Reader {
 public:
  Reader() : a_(archive_read_new()) {
    archive_read_support_filter_all(a_);
    for (auto support :
         {archive_read_support_format_zip, archive_read_support_format_7zip, archive_read_support_format_rar,
          archive_read_support_format_rar5, archive_read_support_format_lha, archive_read_support_format_cab,
          archive_read_support_format_iso9660, archive_read_support_format_tar, archive_read_support_format_cpio,
          archive_read_support_format_ar})
      support(a_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() { archive_read_free(a_); }
  bool OpenFile(const std::string& path) { return archive_read_open_filename(a_, path.c_str(), 1 << 16) == ARCHIVE_OK; }
  bool OpenMemory(const std::vector<uint8_t>& bytes) {
    return archive_read_open_memory(a_, bytes.data(), bytes.size()) == ARCHIVE_OK;
  }
  archive* get() const { return a_; }
  std::string Error() const {
    const char* text = archive_error_string(a_);
    return text ? text : "unreadable";
  }

 private:
  archive* a_;
};

std::string EntryName(archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  if (!name) name = archive_entry_pathname(entry);
  std::string text = name ? name : "";
  while (text.rfind("./", 0) == 0) text.erase(0, 2);
  while (!text.empty() && text.front() == '/') text.erase(0, 1);
  return text;
}

enum class Data { kWhole, kCut, kFailed };

// Reads the current member into out, at most max bytes of it; kCut when it holds more. Every
// byte decompressed is taken from the budget; error says why a read failed.
Data ReadData(archive* a, uint64_t max, Budget* budget, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  uint8_t chunk[1 << 16];
  for (;;) {
    la_ssize_t got = archive_read_data(a, chunk, sizeof chunk);
    if (got < 0) {
      const char* text = archive_error_string(a);
      *error = text ? text : "unreadable";
      return Data::kFailed;
    }
    if (got == 0) return Data::kWhole;
    if (uint64_t(got) > budget->left) {
      *error = "decompresses to more than " + std::to_string(kArchiveTotalBytes >> 30) + " GB";
      return Data::kFailed;
    }
    budget->left -= uint64_t(got);
    uint64_t room = max - out->size();
    out->insert(out->end(), chunk, chunk + std::min<uint64_t>(room, uint64_t(got)));
    if (uint64_t(got) > room) return Data::kCut;
  }
}

// Passes over a member not looked at. Where skipping means decompressing (a compressed tar, a
// solid 7z or RAR), the bytes are drained here so that they count against the budget.
bool SkipData(archive* a, Budget* budget, std::string* error) {
  int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  bool costly = archive_filter_count(a) > 1 || format == ARCHIVE_FORMAT_7ZIP || format == ARCHIVE_FORMAT_RAR ||
                format == ARCHIVE_FORMAT_RAR_V5;
  if (!costly) return archive_read_data_skip(a) != ARCHIVE_FATAL || (*error = "unreadable", false);
  std::vector<uint8_t> nothing;
  return ReadData(a, 0, budget, &nothing, error) != Data::kFailed;
}

// The member as a show's bytes: taken when its header says it fits in a show file (cut there if
// it lies) or, with no size in its header, when all of it fits.
std::optional<std::vector<uint8_t>> ShowCandidate(archive_entry* entry, const std::vector<uint8_t>& data, Data how) {
  bool fits = archive_entry_size_is_set(entry) ? uint64_t(archive_entry_size(entry)) <= kShowBytes
                                               : how == Data::kWhole && data.size() <= kShowBytes;
  if (!fits) return std::nullopt;
  return std::vector<uint8_t>(data.begin(), data.begin() + std::min<size_t>(data.size(), kShowBytes));
}

bool TooLargeToLookAt(archive_entry* entry) {
  return archive_entry_size_is_set(entry) && uint64_t(archive_entry_size(entry)) > kArchiveMemberBytes;
}

std::optional<int64_t> ModifiedTime(archive_entry* entry) {
  if (!archive_entry_mtime_is_set(entry)) return std::nullopt;
  return int64_t(archive_entry_mtime(entry));
}

std::string MegabytesText(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

struct Walk {
  const std::function<void(ArchiveShow&&)>& found;
  Budget budget;
  std::string error;
};

bool WalkArchive(Reader& reader, const std::string& label, const std::string& prefix, int depth, Walk* walk);

// Looks at one member: a show is reported, an archive within the nesting depth walked.
bool WalkMember(Reader& reader, archive_entry* entry, const std::string& label, const std::string& prefix, int depth,
                Walk* walk) {
  std::string name = prefix + EntryName(entry);
  std::vector<uint8_t> data;
  std::string why;
  Data how = ReadData(reader.get(), kArchiveMemberBytes, &walk->budget, &data, &why);
  if (how == Data::kFailed) {
    walk->error = label + "!" + name + ": " + why;
    return false;
  }
  if (std::optional<std::vector<uint8_t>> show = ShowCandidate(entry, data, how);
      show && !authoring::NotAShowReason(*show)) {
    walk->found(ArchiveShow{name, ModifiedTime(entry), std::move(*show)});
    return true;
  }
  if (depth >= kArchiveNestingDepth) return true;
  Reader inner;
  if (!inner.OpenMemory(data)) return true;
  if (how == Data::kCut) {
    walk->error = label + "!" + name + ": decompresses to more than " + MegabytesText(kArchiveMemberBytes);
    return false;
  }
  return WalkArchive(inner, label, name + "!", depth + 1, walk);
}

bool WalkArchive(Reader& reader, const std::string& label, const std::string& prefix, int depth, Walk* walk) {
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return true;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      walk->error = label + (prefix.empty() ? "" : "!" + prefix.substr(0, prefix.size() - 1)) +
                    ": damaged archive: " + reader.Error();
      return false;
    }
    bool look = archive_entry_filetype(entry) == AE_IFREG && !TooLargeToLookAt(entry);
    if (look ? !WalkMember(reader, entry, label, prefix, depth, walk)
             : !SkipData(reader.get(), &walk->budget, &walk->error))
      return false;
  }
}

// Finds the member that rest names in the open archive, going into nested archives for a name
// with '!' in it; the member's bytes are read into show, cut at the largest show if it lies.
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
    if (regular && name == rest) {
      if (archive_entry_size_is_set(entry) && uint64_t(archive_entry_size(entry)) > kShowBytes) {
        *error = label + "!" + rest + ": too large for a show file (" + std::to_string(archive_entry_size(entry)) +
                 " bytes)";
        return false;
      }
      std::string why;
      show->modified = ModifiedTime(entry);
      Data how = ReadData(reader.get(), kShowBytes, budget, &show->bytes, &why);
      if (how == Data::kFailed || (how == Data::kCut && !archive_entry_size_is_set(entry))) {
        *error =
            label + "!" + rest + ": " +
            (how == Data::kFailed ? why
                                  : "too large for a show file (more than " + std::to_string(kShowBytes) + " bytes)");
        return false;
      }
      return true;
    }
    if (regular && depth < kArchiveNestingDepth && rest.size() > name.size() + 1 && rest.rfind(name + "!", 0) == 0 &&
        !TooLargeToLookAt(entry)) {
      std::vector<uint8_t> data;
      std::string why;
      Data how = ReadData(reader.get(), kArchiveMemberBytes, budget, &data, &why);
      Reader inner;
      if (how == Data::kWhole && inner.OpenMemory(data))
        return FindMember(inner, label + "!" + name, rest.substr(name.size() + 1), depth + 1, budget, show, error);
      if (how != Data::kWhole) {
        *error = label + "!" + name + ": " +
                 (how == Data::kFailed ? why : "decompresses to more than " + MegabytesText(kArchiveMemberBytes));
        return false;
      }
      continue;
    }
    std::string why;
    if (!SkipData(reader.get(), budget, &why)) {
      *error = label + ": " + why;
      return false;
    }
  }
  *error = label + ": no member " + rest;
  return false;
}

}  // namespace

bool IsArchiveFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  // A block of zeros opens as an empty tar: only an archive with a member counts.
  Reader reader;
  archive_entry* entry = nullptr;
  if (!reader.OpenFile(path)) return false;
  int status = archive_read_next_header(reader.get(), &entry);
  return status == ARCHIVE_OK || status == ARCHIVE_WARN;
}

bool ReadArchiveMember(const std::string& path, ArchiveShow* show, std::string* error) {
  for (size_t bang = path.find('!'); bang != std::string::npos; bang = path.find('!', bang + 1)) {
    std::string archive_path = path.substr(0, bang);
    if (!IsArchiveFile(archive_path)) continue;
    Reader reader;
    if (!reader.OpenFile(archive_path)) break;
    Budget budget;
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
  Walk walk{found, {}, {}};
  if (WalkArchive(reader, path, "", 1, &walk)) return true;
  *error = walk.error;
  return false;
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
