/*
 * Splits a number of rows into contiguous bands and runs a function over them, on the caller alone
 * or with one thread per further band. Both splitting rules cover all rows without gap or overlap,
 * which lets bands write to one image without locks.
 */
#include "face/VyRowBands.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>

namespace Vy {

size_t numRowBandThreads(size_t rows)
{
    // hardware_concurrency may return 0 when the number is unknown.
    size_t const hw = std::max<size_t>(1, std::thread::hardware_concurrency());
    return std::max<size_t>(1, std::min(rows, hw));
}

// 10 rows in 4 bands give 0-2, 2-5, 5-7, 7-10. With more bands than rows some are empty.
std::vector<RowBand> rowBandsProportional(size_t rows, size_t n)
{
    n = std::max<size_t>(n, 1);
    std::vector<RowBand> ret(n);
    for (size_t k = 0; k < n; ++k)
        ret[k] = {size_t(uint64_t(k) * rows / n), size_t(uint64_t(k + 1) * rows / n)};
    return ret;
}

// 10 rows in 4 bands give 0-3, 3-6, 6-8, 8-10.
std::vector<RowBand> rowBandsRemainderFirst(size_t rows, size_t n)
{
    n = std::max<size_t>(n, 1);
    std::vector<RowBand> ret(n);
    size_t const base = rows / n, extra = rows % n;
    size_t row = 0;
    for (size_t k = 0; k < n; ++k) {
        size_t const count = base + (k < extra ? 1 : 0);
        ret[k] = {row, row + count};
        row += count;
    }
    return ret;
}

void runRowBands(std::vector<RowBand> const & bands, std::function<void(size_t, size_t)> const & fn, bool threads)
{
    if (!threads || bands.size() <= 1) {
        for (RowBand const & b : bands)
            fn(b.begin, b.end);
        return;
    }
    // One slot per band, so threads store failures without a lock.
    std::vector<std::exception_ptr> failures(bands.size());
    auto runBand = [&](size_t k) {
        try {
            fn(bands[k].begin, bands[k].end);
        }
        catch (...) {
            failures[k] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(bands.size() - 1);
    for (size_t k = 1; k < bands.size(); ++k) {
        try {
            workers.emplace_back(runBand, k);
        }
        catch (std::system_error const &) {
            break;
        }
    }
    runBand(0);
    // Worker i runs band i + 1, so these are the bands whose threads did not start.
    for (size_t k = workers.size() + 1; k < bands.size(); ++k)
        runBand(k);
    for (std::thread & w : workers)
        w.join();
    // Rethrown after the joins, since destroying a joinable thread ends the program; the lowest
    // failing band wins.
    for (std::exception_ptr const & f : failures)
        if (f)
            std::rethrow_exception(f);
}

}
