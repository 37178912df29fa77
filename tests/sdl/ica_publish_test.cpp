// The status object: its name, its mode whatever the umask, writes seen at once by another
// mapping, and the contents left behind when the publisher lets go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/sdl/ica_publish.h"

namespace {

// Each test gets an object named after the process id, so neither the user's own object nor
// another test process running at the same time is touched. Tests in one process reuse the name in
// turn, which is why it is unlinked at both ends.
class IcaObject : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "/pictavo-ica-test-" + std::to_string(getpid());
    // An earlier process with the same id may have died before TearDown and left its bytes and
    // mode behind. Usually there is nothing to remove, so the result is ignored.
    shm_unlink(name_.c_str());
  }
  void TearDown() override {
    // Covers tests that end with the publisher open, among them those stopped by a failed ASSERT.
    // Others have closed it already, so a second close must be harmless.
    IcaPublishClose();
    shm_unlink(name_.c_str());
  }
  // A reader's view, as another program would map it.
  const uint8_t* MapReader() {
    int fd = shm_open(name_.c_str(), O_RDONLY, 0);
    if (fd < 0) return nullptr;
    void* p = mmap(nullptr, kBdaInterApplicationSize, PROT_READ, MAP_SHARED, fd, 0);
    // The mapping stays valid without its descriptor; the caller has only to munmap it.
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(p);
  }
  std::string name_;
  char why_[256] = "";
};

// The user's object unless the environment names one of its own; a name that is no object is
// refused, never replaced by the user's object, which other programs read.
TEST(IcaObjectName, TheUsersIdOrTheNamedObject) {
  const std::string users = "/pictavo-ica-" + std::to_string(getuid());
  const std::string refused = "names no object: give / and a name of 1 to 199 characters without another /";
  // 300 characters in all, past the limit of 199. The refusal expected below quotes the first 75
  // of them, the slash and 74 letters, then three dots.
  const std::string long_name = "/" + std::string(299, 'n');
  struct Case {
    const char* variable;  // nullptr: unset
    std::string expected;  // the name, or the end of the refusal
  } cases[] = {
      {nullptr, users},
      {"/pictavo-ica-test-x", "/pictavo-ica-test-x"},
      {"", "PICTAVO_STATUS_OBJECT=\"\" " + refused},
      {"/", "PICTAVO_STATUS_OBJECT=\"/\" " + refused},
      {"noslash", "PICTAVO_STATUS_OBJECT=\"noslash\" " + refused},
      {"/a/b", "PICTAVO_STATUS_OBJECT=\"/a/b\" " + refused},
      {"\x1b[2J", "PICTAVO_STATUS_OBJECT=\"\\x1b[2J\" " + refused},
      {long_name.c_str(), "PICTAVO_STATUS_OBJECT=\"/" + std::string(74, 'n') + "...\" " + refused},
  };
  const char* saved = std::getenv("PICTAVO_STATUS_OBJECT");
  // Copied because setenv and unsetenv may invalidate the pointer from getenv; afterwards saved is
  // only tested for null.
  std::string kept = saved ? saved : "";
  for (const Case& c : cases) {
    if (c.variable)
      setenv("PICTAVO_STATUS_OBJECT", c.variable, 1);
    else
      unsetenv("PICTAVO_STATUS_OBJECT");
    char name[256] = "", why[320] = "";
    bool named = IcaObjectName(name, sizeof name, why, sizeof why);
    EXPECT_EQ(named ? std::string(name) : std::string(why), c.expected) << (c.variable ? c.variable : "(unset)");
    // Opening by the environment must refuse with the same words. It is tried for refused names
    // only, as an accepted one could open the user's real object.
    if (!named) {
      EXPECT_FALSE(IcaPublishOpen(why, sizeof why));
      EXPECT_EQ(std::string(why), c.expected);
    }
  }
  if (saved)
    setenv("PICTAVO_STATUS_OBJECT", kept.c_str(), 1);
  else
    unsetenv("PICTAVO_STATUS_OBJECT");
}

TEST_F(IcaObject, SixteenBytesReadableByOthersWhateverTheUmask) {
  mode_t old = umask(077);
  bool opened = IcaPublishOpenNamed(name_.c_str(), why_, sizeof why_);
  // Restored before the ASSERT, which returns from the test on failure and would leave the mask
  // set for later tests.
  umask(old);
  ASSERT_TRUE(opened) << why_;
  int fd = shm_open(name_.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(st.st_size, off_t(kBdaInterApplicationSize));
}

TEST_F(IcaObject, WritesAreSeenAtOnceAndStayAfterClosing) {
  ASSERT_TRUE(IcaPublishOpenNamed(name_.c_str(), why_, sizeof why_)) << why_;
  const uint8_t* reader = MapReader();
  ASSERT_NE(reader, nullptr);
  uint8_t area[kBdaInterApplicationSize] = {1};
  IcaPublish(area);
  EXPECT_EQ(reader[0], 1);
  area[0] = 0;
  area[15] = 0x5A;
  IcaPublish(area);
  EXPECT_EQ(reader[0], 0);
  EXPECT_EQ(reader[15], 0x5A);
  IcaPublishClose();
  munmap(const_cast<uint8_t*>(reader), kBdaInterApplicationSize);
  // A fresh mapping made after the close shows that the object itself outlives its publisher.
  const uint8_t* later = MapReader();
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later[15], 0x5A);
  munmap(const_cast<uint8_t*>(later), kBdaInterApplicationSize);
}

TEST_F(IcaObject, ALaterRunKeepsTheLastBytesUntilItWrites) {
  ASSERT_TRUE(IcaPublishOpenNamed(name_.c_str(), why_, sizeof why_)) << why_;
  uint8_t area[kBdaInterApplicationSize] = {1, 2, 3};
  IcaPublish(area);
  IcaPublishClose();
  // Nothing is published after this second open, so the bytes read below can only come from the
  // first run.
  ASSERT_TRUE(IcaPublishOpenNamed(name_.c_str(), why_, sizeof why_)) << why_;
  const uint8_t* reader = MapReader();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader[0], 1);
  EXPECT_EQ(reader[2], 3);
  munmap(const_cast<uint8_t*>(reader), kBdaInterApplicationSize);
}

}  // namespace
