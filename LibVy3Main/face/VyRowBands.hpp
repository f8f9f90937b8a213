// Row bands: the rows of an output image split among worker threads, each thread
// writing only its own rows. The output is allocated before the threads start; every
// thread is joined before the call returns.
#ifndef VY_ROW_BANDS_HPP
#define VY_ROW_BANDS_HPP

#include <cstddef>
#include <functional>
#include <vector>

namespace Vy {

struct RowBand
{
    size_t begin = 0;
    size_t end = 0; // not included
    bool operator==(RowBand const &) const = default;
};

// min(rows, hardware threads), at least 1.
size_t numRowBandThreads(size_t rows);

// Band k covers rows floor(k rows / n) up to floor((k + 1) rows / n) (the colour map).
std::vector<RowBand> rowBandsProportional(size_t rows, size_t n);
// Every band floor(rows / n) rows, the first rows mod n bands one more (the detail warp).
std::vector<RowBand> rowBandsRemainderFirst(size_t rows, size_t n);

// Runs fn(begin, end) for every band: on the calling thread alone without 'threads',
// otherwise one band per thread (the first on the calling thread). A worker that cannot
// be started leaves its band to the calling thread, so the result is always complete.
// The first exception of any band is raised again after all are joined.
void runRowBands(std::vector<RowBand> const & bands, std::function<void(size_t, size_t)> const & fn, bool threads);

}

#endif
