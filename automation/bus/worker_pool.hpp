// The threads that run calls off the bus thread. sd-bus connections belong
// to one thread, so a worker only runs the call itself; what it finished is
// handed back, and the bus thread sends the reply when it runs Finished().
//
// Invariant: every job submitted has its `done` run exactly once, on the
// thread that calls RunFinished(), after the job has returned (unless the
// pool is abandoned first).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessel::bus {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  // Waits for the running jobs; the queued ones are dropped unrun.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `job` on a worker, then `done` at the next RunFinished().
  void Submit(std::function<void()> job, std::function<void()> done);

  // Readable while finished jobs wait for RunFinished(): the serving loop
  // waits on it beside the bus.
  int WakeFd() const noexcept { return wakeFd_; }
  // Runs the `done` of every job finished so far, in the order they
  // finished.
  void RunFinished();
  // Jobs submitted whose `done` has not run yet.
  size_t Outstanding() const noexcept { return outstanding_; }

  // Leaves the workers to end with the process: for a process that ends
  // while a job still runs, which nobody waits for.
  static void Abandon(std::unique_ptr<WorkerPool> pool) noexcept { (void)pool.release(); }

 private:
  struct Job {
    std::function<void()> job, done;
  };
  void Work();

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Job> queued_;
  std::deque<std::function<void()>> finished_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  int wakeFd_ = -1;
  size_t outstanding_ = 0;  // serving thread only
};

}  // namespace tessel::bus
