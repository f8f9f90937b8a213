// Row bands: the rows of an output image split among worker threads, each thread
// writing only its own rows. The output is allocated before the bands start; every band
// has ended before the call returns. The workers are kept for the process's life (one
// per hardware thread but the caller's), so a slider move does not pay for starting
// threads on every colour map.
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
// otherwise shared among the calling thread and the kept workers. A call made from inside
// a band, or a pool whose workers cannot be started, runs the bands on the calling thread,
// so the result is always complete. Calls from several threads take turns. The first
// exception of any band is raised again after all bands have ended.
void runRowBands(std::vector<RowBand> const & bands, std::function<void(size_t, size_t)> const & fn, bool threads);

}

#endif
