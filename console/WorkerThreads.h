// Threads for the compressors beyond the first of a parallel run.
//
// They start before the engine file is loaded: starting a thread, its
// memory arena, its compressor and its first node slots takes as long as a
// small file, and the load leaves the other cores idle. While they wait for
// the task that Start gives them, they run the jobs the load hands them (the
// engine script's compile).
#pragma once

#include "engine/compress/Compressor.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>
#include <vector>

namespace tessaly {

class TWorkerThreads {
  public:
    // Receives the compressor its thread made, nullptr when it could not
    // make one.
    using TTask = std::function<void(std::unique_ptr<TCompressor>)>;

    explicit TWorkerThreads(int Count);
    // Ends the threads that were given no task and waits for all of them.
    ~TWorkerThreads();
    TWorkerThreads(const TWorkerThreads&) = delete;
    TWorkerThreads& operator=(const TWorkerThreads&) = delete;

    int Count() const { return static_cast<int>(threads.size()); }
    // Runs Job on one of the threads that still wait for their task; the
    // jobs given before Start all run before any task. A job may begin late:
    // it must not throw and must not rely on when it runs.
    void RunWhileWaiting(std::function<void()> Job);
    // Gives every thread Task; an empty Task ends them. Only the first call
    // counts.
    void Start(TTask Task);
    // Waits for every thread to end.
    void Join();

  private:
    void run();

    std::mutex lock;
    std::condition_variable given;
    bool started = false;
    std::deque<std::function<void()>> jobs;
    TTask task;
    // The processors the process may use, which a thread takes back when its
    // task begins; none when the threads were not kept apart.
    std::optional<cpu_set_t> allowed;
    std::vector<std::thread> threads;
};

} // namespace tessaly
