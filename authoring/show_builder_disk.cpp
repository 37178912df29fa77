// make's pictures and blocks read from disk. A picture's header is read first: a file claiming
// a picture beyond the limits is refused before it is read whole, and the memory its decoding
// takes is claimed from the make's budget before any of it is spent, so that a few large
// pictures are decoded at once and many small ones side by side.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "authoring/picture/parallel_work.h"
#include "authoring/png_io.h"
#include "authoring/show_builder.h"

namespace authoring {

namespace fs = std::filesystem;

namespace {

// The first bytes of a regular file and its size; anything else is left for ReadWholeFile to
// name in its own words.
bool ReadHead(const std::string& path, std::vector<uint8_t>* head, uint64_t* size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = uint64_t(st.st_size);
  if (*size <= picture::kPictureHeadBytes) return false;  // small enough to read whole at once
  std::ifstream in(path, std::ios::binary);
  head->resize(picture::kPictureHeadBytes);
  in.read(reinterpret_cast<char*>(head->data()), std::streamsize(head->size()));
  head->resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
  return bool(in) || in.eof();
}

bool ReadPicture(const std::string& path, picture::MemoryBudget* budget, SourcePicture* source, std::string* why) {
  std::vector<uint8_t> bytes;
  uint64_t size = 0, working = 0;
  std::string reason;
  const bool large = ReadHead(path, &bytes, &size);
  if (!large && !ReadWholeFile(path, kPictureFileInput, &bytes, why)) return false;
  if (!large) size = bytes.size();
  if (size == 0) {
    *why = path + ": the file is empty";
    return false;
  }
  if (picture::CheckPictureHead(bytes, size, &working, &reason) != picture::DecodeStatus::Ok) {
    *why = path + ": " + reason;
    return false;
  }
  std::shared_ptr<void> lease = budget->Take(working);
  if (large && !ReadWholeFile(path, kPictureFileInput, &bytes, why)) return false;
  if (!SourceFromFile(std::move(bytes), path, source, why)) return false;
  source->memory = std::move(lease);
  return true;
}

}  // namespace

ManifestFiles DiskFiles(const std::string& base, std::vector<std::string>* inputs) {
  return DiskFiles(base, inputs, std::make_shared<picture::MemoryBudget>(kDecodeBudgetBytes));
}

ManifestFiles DiskFiles(const std::string& base, std::vector<std::string>* inputs,
                        std::shared_ptr<picture::MemoryBudget> budget) {
  auto inputs_mutex = std::make_shared<std::mutex>();
  auto record = [inputs, inputs_mutex](const std::string& path) {
    std::lock_guard<std::mutex> lock(*inputs_mutex);
    inputs->push_back(path);
  };
  ManifestFiles files;
  files.picture = [=](const std::string& name, SourcePicture* picture, std::string* why) {
    const std::string path = (fs::path(base) / name).string();
    record(path);
    return ReadPicture(path, budget.get(), picture, why);
  };
  files.block = [=](const std::string& name, std::vector<uint8_t>* block, std::string* why) {
    const std::string path = (fs::path(base) / name).string();
    record(path);
    return ReadWholeFile(path, kBlockFileInput, block, why);
  };
  // A file is the same file whatever its path's spelling: its device and inode say so.
  files.identity = [base](const std::string& name) {
    struct stat st {};
    const std::string path = (fs::path(base) / name).string();
    if (::stat(path.c_str(), &st) != 0) return "name:" + name;
    return "file:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  };
  return files;
}

std::function<void(const char* stage, size_t done, size_t total)> ProgressBar(std::ostream& err, std::string command) {
  return [&err, command](const char* stage, size_t done, size_t total) {
    constexpr size_t kWidth = 30;
    const size_t filled = total ? done * kWidth / total : kWidth;
    err << "\r" << command << ": [" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done
        << "/" << total << " " << stage << "\x1b[K" << std::flush;
  };
}

}  // namespace authoring
