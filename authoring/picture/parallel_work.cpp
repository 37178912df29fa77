// The loop's threads take the next index from one counter, so the order of starts is the
// order of the indices whatever the timing; results are kept by index, never by finish.
#include "authoring/picture/parallel_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace picture {

unsigned DefaultThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void RunInParallel(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  std::mutex failed_mutex;
  std::exception_ptr failed;
  auto run = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failed_mutex);
        if (!failed) failed = std::current_exception();
        next = count;  // start nothing more
      }
    }
  };
  const size_t helpers = std::min<size_t>(std::max(1u, threads), count) - (count > 0 ? 1 : 0);
  std::vector<std::thread> pool;
  for (size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
  if (failed) std::rethrow_exception(failed);
}

std::shared_ptr<void> MemoryBudget::Take(uint64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [&] { return used_ == 0 || used_ + bytes <= limit_; });
  used_ += bytes;
  std::shared_ptr<MemoryBudget> self = shared_from_this();
  return std::shared_ptr<void>(nullptr, [self, bytes](void*) { self->Give(bytes); });
}

uint64_t MemoryBudget::Held() {
  std::lock_guard<std::mutex> lock(mutex_);
  return used_;
}

void MemoryBudget::Give(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    used_ -= bytes;
  }
  freed_.notify_all();
}

}  // namespace picture
