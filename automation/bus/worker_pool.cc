/*
 * Jobs move from queued_ to a worker and their completions into finished_, both under mu_, and an
 * eventfd tells the serving loop to collect them. Submit and RunFinished must share one thread,
 * because outstanding_ is changed outside the lock. Completions also run outside it, so one may
 * submit further jobs.
 */
#include "automation/bus/worker_pool.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "automation/bus/bus.hpp"

namespace tessel::bus {

WorkerPool::WorkerPool(size_t threads) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw BusFailure("eventfd", -errno);
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    queued_.clear();
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
  // Closed after the joins, as a worker still writes to it when its running job ends.
  close(wakeFd_);
}

void WorkerPool::Submit(std::function<void()> job, std::function<void()> done) {
  {
    std::lock_guard lock(mu_);
    queued_.push_back({std::move(job), std::move(done)});
  }
  ++outstanding_;
  ready_.notify_one();
}

void WorkerPool::Work() {
  for (;;) {
    Job next;
    {
      std::unique_lock lock(mu_);
      ready_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (stopping_) return;
      next = std::move(queued_.front());
      queued_.pop_front();
    }
    next.job();
    next.job = nullptr;  // what the job held goes here, not on the bus thread
    {
      std::lock_guard lock(mu_);
      finished_.push_back(std::move(next.done));
    }
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
  }
}

void WorkerPool::RunFinished() {
  // Drained before the swap: a job finishing in between signals again, so its completion is not
  // left waiting without a wake-up.
  uint64_t count = 0;
  (void)!read(wakeFd_, &count, sizeof count);
  std::deque<std::function<void()>> done;
  {
    std::lock_guard lock(mu_);
    done.swap(finished_);
  }
  for (auto& d : done) {
    --outstanding_;
    d();
  }
}

}  // namespace tessel::bus
