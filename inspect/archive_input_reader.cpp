// The reader opened over a member hands libarchive the head first, from the buffer it was read
// into, then the rest straight from the outer archive's decompression: no copy of an inner
// archive is ever made, however large it is.
#include "inspect/archive_input_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "inspect/archive_input.h"

namespace inspect {
namespace {

constexpr size_t kChunkBytes = size_t(1) << 16;
// What a reader over a member is handed at a time after the head: libarchive asks for little
// more than the head to tell whether a member is an archive at all, and each byte handed to it
// had to be decompressed from the outer archive.
constexpr size_t kMemberChunkBytes = size_t(1) << 14;

// libarchive's own words, without the line end some of them carry.
std::string ErrorOf(archive* a) {
  const char* text = archive_error_string(a);
  std::string said = text ? text : "unreadable";
  while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back()))) said.pop_back();
  return said.empty() ? "unreadable" : said;
}

// Reads the next piece of the outer member into buffer, counting it against the budget.
la_ssize_t ReadOuter(MemberData* data, void* buffer, size_t size) {
  la_ssize_t got = archive_read_data(data->outer->get(), buffer, size);
  if (got < 0) {
    data->error = data->outer->Error();
    data->fatal = got == ARCHIVE_FATAL;
    return -1;
  }
  if (uint64_t(got) > data->budget->left) {
    data->error = SpentText();
    data->fatal = true;
    return -1;
  }
  data->budget->left -= uint64_t(got);
  if (got == 0) data->ended = true;
  return got;
}

la_ssize_t ReadMember(archive* inner, void* client, const void** buffer) {
  auto* data = static_cast<MemberData*>(client);
  if (data->served < data->head.size()) {
    *buffer = data->head.data() + data->served;
    size_t size = data->head.size() - data->served;
    data->served = data->head.size();
    return la_ssize_t(size);
  }
  if (data->ended) return 0;
  data->chunk.resize(kMemberChunkBytes);
  *buffer = data->chunk.data();
  la_ssize_t got = ReadOuter(data, data->chunk.data(), data->chunk.size());
  if (got < 0) archive_set_error(inner, EIO, "%s", data->error.c_str());
  return got;
}

}  // namespace

bool ReadHead(MemberData* data, size_t want) {
  while (!data->ended && data->head.size() < want) {
    // Grown a chunk at a time, so that a short member never costs the memory a long one may.
    size_t had = data->head.size(), step = std::min(want - had, kChunkBytes);
    data->head.resize(had + step);
    la_ssize_t got = ReadOuter(data, data->head.data() + had, step);
    data->head.resize(had + size_t(std::max<la_ssize_t>(got, 0)));
    if (got < 0) return false;
  }
  return true;
}

Reader::Reader() : a_(archive_read_new()) {
  archive_read_support_filter_all(a_);
  for (auto support :
       {archive_read_support_format_zip, archive_read_support_format_7zip, archive_read_support_format_rar,
        archive_read_support_format_rar5, archive_read_support_format_lha, archive_read_support_format_cab,
        archive_read_support_format_iso9660, archive_read_support_format_tar, archive_read_support_format_cpio,
        archive_read_support_format_ar})
    support(a_);
}

Reader::~Reader() { archive_read_free(a_); }

bool Reader::OpenFile(const std::string& path) {
  return archive_read_open_filename(a_, path.c_str(), kChunkBytes) == ARCHIVE_OK;
}

bool Reader::OpenMemory(const std::vector<uint8_t>& bytes) {
  return archive_read_open_memory(a_, bytes.data(), bytes.size()) == ARCHIVE_OK;
}

bool Reader::OpenMember(MemberData* data) {
  data->served = 0;
  source_ = data;
  return archive_read_open(a_, data, nullptr, ReadMember, nullptr) == ARCHIVE_OK;
}

std::string Reader::Error() const { return source_ && !source_->error.empty() ? source_->error : ErrorOf(a_); }

std::string EntryName(archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  if (!name) name = archive_entry_pathname(entry);
  std::string text = name ? name : "";
  while (text.rfind("./", 0) == 0) text.erase(0, 2);
  while (!text.empty() && text.front() == '/') text.erase(0, 1);
  return text;
}

bool SkipData(Reader& reader, Budget* budget, std::string* error) {
  archive* a = reader.get();
  int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  // An archive read from inside another skips by reading the outer one, which counts it already.
  bool costly = archive_filter_count(a) > 1 || format == ARCHIVE_FORMAT_7ZIP || format == ARCHIVE_FORMAT_RAR ||
                format == ARCHIVE_FORMAT_RAR_V5;
  if (!costly) {
    if (archive_read_data_skip(a) != ARCHIVE_FATAL) return true;
    *error = reader.Error();
    return false;
  }
  uint8_t chunk[kChunkBytes];
  for (;;) {
    la_ssize_t got = archive_read_data(a, chunk, sizeof chunk);
    if (got < 0) {
      *error = reader.Error();
      return false;
    }
    if (got == 0) return true;
    if (uint64_t(got) > budget->left) {
      *error = SpentText();
      return false;
    }
    budget->left -= uint64_t(got);
  }
}

std::string SpentText() { return "decompresses to more than " + std::to_string(kArchiveTotalBytes >> 30) + " GB"; }

}  // namespace inspect
