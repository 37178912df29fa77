// Work spread over the machine's cores for pictavo make: a loop whose iterations run on a few
// threads, and a budget of memory that the pictures decoded at the same time share.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace picture {

// One thread per core.
unsigned DefaultThreads();
// Calls work(i) once for each i in [0, count) on up to threads threads, the calling one among
// them, starting the indices in increasing order; returns when all are done. An exception
// thrown by any of them is thrown again here, after the others have finished.
void RunInParallel(size_t count, unsigned threads, const std::function<void(size_t)>& work);

// Bytes of memory shared by the work in flight. Take waits until the bytes fit beside what the
// others hold, or until nothing else is held, so that a piece larger than the budget runs
// alone; the bytes are given back when the last copy of the lease is gone.
class MemoryBudget : public std::enable_shared_from_this<MemoryBudget> {
 public:
  explicit MemoryBudget(uint64_t bytes) : limit_(bytes) {}
  std::shared_ptr<void> Take(uint64_t bytes);
  uint64_t Held();

 private:
  void Give(uint64_t bytes);
  std::mutex mutex_;
  std::condition_variable freed_;
  const uint64_t limit_;
  uint64_t used_ = 0;
};

}  // namespace picture
