#include "console/WorkerThreads.h"

#include "engine/markup/NodePool.h"

namespace tessaly {

TWorkerThreads::TWorkerThreads(int Count) {
    try {
        for (int k = 0; k < Count; ++k)
            threads.emplace_back([this] { run(); });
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
    {
        std::unique_lock guard(lock);
        given.wait(guard, [this] { return started; });
    }
    // The task is not changed once started is set.
    if (task)
        task(std::move(compressor));
}

} // namespace tessaly
