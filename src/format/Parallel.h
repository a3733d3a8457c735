// Runs independent pieces of work on the processor's cores: the strong format seals and opens its
// chunks this way.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace quillock::format {

template<class Work> void ParallelFor(std::size_t count, const Work& work)
{
    const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const unsigned threads = unsigned(std::min<std::size_t>(count, cores));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<std::size_t> next { 0 };
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            work(i);
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& t : pool)
        t.join();
}

} // namespace quillock::format
