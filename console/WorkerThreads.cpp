#include "console/WorkerThreads.h"

#include "engine/markup/NodePool.h"

#include <pthread.h>

namespace tessaly {

namespace {

// The processors the process may run on, and the one this thread runs on
// now (-1 when it cannot be told).
struct TProcessors {
    cpu_set_t Allowed;
    int Current = -1;

    TProcessors() {
        CPU_ZERO(&Allowed);
        if (sched_getaffinity(0, sizeof Allowed, &Allowed) == 0)
            Current = sched_getcpu();
    }
    // Another processor is allowed besides the current one.
    bool HasOther() const {
        return Current >= 0 && CPU_ISSET(Current, &Allowed) && CPU_COUNT(&Allowed) > 1;
    }
    cpu_set_t AllButCurrent() const {
        cpu_set_t others = Allowed;
        CPU_CLR(Current, &others);
        return others;
    }
};

} // namespace

TWorkerThreads::TWorkerThreads(int Count) {
    // Until their tasks begin the threads keep off the processor of the
    // thread that made them, which goes on to load the engine file: the
    // kernel tends to queue a new or woken thread behind its maker, where it
    // would wait out the load (1 to 3 ms on a two-processor machine) instead
    // of taking a job or its task at once.
    const TProcessors processors;
    std::optional<cpu_set_t> apart;
    if (processors.HasOther()) {
        allowed = processors.Allowed;
        apart = processors.AllButCurrent();
    }
    try {
        for (int k = 0; k < Count; ++k) {
            threads.emplace_back([this] { run(); });
            // Only advice: a thread that cannot be moved runs where it is.
            if (apart)
                pthread_setaffinity_np(threads.back().native_handle(), sizeof(cpu_set_t), &*apart);
        }
    } catch (...) {
        Start(nullptr);
        Join();
        throw;
    }
}

TWorkerThreads::~TWorkerThreads() {
    Start(nullptr);
    Join();
}

void TWorkerThreads::Start(TTask Task) {
    {
        std::lock_guard guard(lock);
        if (started)
            return;
        task = std::move(Task);
        started = true;
    }
    given.notify_all();
}

void TWorkerThreads::RunWhileWaiting(std::function<void()> Job) {
    {
        std::lock_guard guard(lock);
        jobs.push_back(std::move(Job));
    }
    given.notify_one();
}

void TWorkerThreads::Join() {
    for (std::thread& t : threads)
        if (t.joinable())
            t.join();
}

void TWorkerThreads::run() {
    std::unique_ptr<TCompressor> compressor;
    try {
        compressor = std::make_unique<TCompressor>();
        ReserveNodeSlots();
    } catch (const std::exception&) {
        compressor.reset(); // the other workers take its files
    }
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock);
            given.wait(guard, [this] { return started || !jobs.empty(); });
            if (jobs.empty())
                break;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
    // The task is not changed once started is set.
    if (!task)
        return;
    if (allowed)
        pthread_setaffinity_np(pthread_self(), sizeof(cpu_set_t), &*allowed);
    task(std::move(compressor));
}

} // namespace tessaly
