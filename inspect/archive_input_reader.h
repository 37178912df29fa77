// One archive open for reading through libarchive, over a file or over the data of a member of
// another archive as it is decompressed, so that an archive nested in another is read in one
// pass and never held whole; and the bounded reads every member goes through.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace inspect {

// What an archive and the archives nested in it may still decompress.
struct Budget {
  uint64_t left;
};

class Reader;

// The data of the member an archive is at, read from its start once: what was read to look at
// it (head) is handed to a reader opened over it again before the rest of the member.
struct MemberData {
  MemberData(Reader* from, Budget* spend) : outer(from), budget(spend) {}
  Reader* outer;
  Budget* budget;
  std::vector<uint8_t> head;
  size_t served = 0;
  bool ended = false;  // the member's data was read to its end
  std::string error;   // why the outer archive could not be read on
  bool fatal = false;  // and whether nothing behind the member can be read either
  std::vector<uint8_t> chunk;
};

// Reads on from data->outer into data->head until it holds want bytes or the member ends.
// False with data->error when the outer archive fails or the budget is spent.
bool ReadHead(MemberData* data, size_t want);

// One archive open for reading, freed with it. Formats are named one by one: a text format such
// as mtree would take a plain file for an archive and read the files it lists from disk.
class Reader {
 public:
  Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader();
  bool OpenFile(const std::string& path);
  bool OpenMemory(const std::vector<uint8_t>& bytes);
  // Opens over the member data is at, from the start of its head; data must outlive the reader.
  bool OpenMember(MemberData* data);
  archive* get() const { return a_; }
  // Why the last call failed: when what it is read from failed first, that reason, which
  // libarchive would otherwise put in words of its own ("truncated input").
  std::string Error() const;

 private:
  archive* a_;
  const MemberData* source_ = nullptr;
};

// The member's name as written in an ARCHIVE!MEMBER path, without a leading "./" or "/".
std::string EntryName(archive_entry* entry);

// Passes over the rest of the member an archive is at. Where skipping means decompressing (a
// compressed tar, a solid 7z or RAR), the bytes are drained here so that they count against the
// budget.
bool SkipData(Reader& reader, Budget* budget, std::string* error);

// "decompresses to more than 4 GB" for the budget of a whole archive.
std::string SpentText();

}  // namespace inspect
