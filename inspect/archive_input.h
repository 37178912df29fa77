// Shows inside archives (ZIP, 7z, RAR, LHA, CAB, ISO 9660, tar with any compression), read
// through libarchive with bounds on everything decompressed, so that a bomb or a member that
// lies about its size ends in one line. A path names a member as ARCHIVE!MEMBER, nested as
// ARCHIVE!INNER.ZIP!MEMBER; nothing is ever extracted to disk here.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authoring/show_rules.h"

namespace inspect {

// As much of a file or member as decides whether it can be a show: the slide count and the
// first record. Only what passes is read whole.
inline constexpr size_t kShowProbeBytes = authoring::RecordStart(1) + sizeof(SlideRecord);

// The most archives one path may pass through: a CD image holding a ZIP holding a LHA.
inline constexpr int kArchiveNestingDepth = 3;
// The most held in memory of an inner archive that can only be read out of order (a 7z); every
// other inner archive is read as the outer one decompresses it, whatever its size.
inline constexpr uint64_t kArchiveMemberBytes = uint64_t(64) << 20;
// The most decompressed from one archive, its nested archives included.
inline constexpr uint64_t kArchiveTotalBytes = uint64_t(4) << 30;

// One member of an archive that is a show.
struct ArchiveShow {
  std::string member;               // the path inside the outermost archive, as INNER.ZIP!SUNSET.EXE
  std::optional<int64_t> modified;  // the member's time stamp in seconds since 1970 (UTC), when it has one
  std::vector<uint8_t> bytes;
};

// Whether the regular file at path is an archive that libarchive reads, with at least one member.
bool IsArchiveFile(const std::string& path);

// Reads the show that path names as ARCHIVE!MEMBER (nested up to kArchiveNestingDepth), split at
// the '!' nearest the front whose left side is an archive file. False with one line in error when
// no archive is named ("no such file"), the member is missing, too large or not a show. The
// member's name in show is the part of path after the archive's.
bool ReadArchiveMember(const std::string& path, ArchiveShow* show, std::string* error);
bool ReadArchiveMember(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Calls found for every member of the archive file at path, and of the archives nested in it,
// that is a show by the companion's rule whatever its name. False with one line in error when the
// archive is damaged or a bound is reached; the shows found before it have been reported. A
// member that cannot be read alone (encrypted, or an inner archive too large to hold) is passed
// over and told of in error once the rest is walked.
bool ForEachArchiveShow(const std::string& path, const std::function<void(ArchiveShow&&)>& found, std::string* error);

// What ScanArchiveFile found a file to be.
enum class ArchiveScan { kNotAnArchive, kWhole, kDamaged };

// ForEachArchiveShow for any regular file, opened once: kNotAnArchive, with nothing reported,
// when it is not an archive that libarchive reads with at least one member (IsArchiveFile).
// kDamaged with one line in error as ForEachArchiveShow fails.
ArchiveScan ScanArchiveFile(const std::string& path, const std::function<void(ArchiveShow&&)>& found,
                            std::string* error);

// The show a bare archive holds when it holds exactly one; otherwise one line in error listing
// the shows it holds, or saying it holds none.
bool ReadOnlyShowOfArchive(const std::string& path, ArchiveShow* show, std::string* error);

}  // namespace inspect
