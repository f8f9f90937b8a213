// Row bands: the rows of an output (an image, a map) split among worker threads, each
// thread writing only its own rows while shared inputs are only read. Every band has
// ended before the call returns. The workers are kept for the process's life (one per
// hardware thread but the caller's), so a slider move does not pay for starting threads
// on every colour map.
#ifndef VY_CORE_ROW_BANDS_HPP
#define VY_CORE_ROW_BANDS_HPP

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

using RowBandWork = std::function<void(size_t rowBegin, size_t rowEnd)>;

// min(rows, hardware threads), at least 1.
size_t numRowBandThreads(size_t rows);

// n bands (at least 1). Band k covers rows floor(k rows / n) up to floor((k + 1) rows / n),
// computed in 64 bits, so sizes differ by at most one row.
std::vector<RowBand> rowBandsProportional(size_t rows, size_t n);
// Every band floor(rows / n) rows, the first rows mod n bands one more.
std::vector<RowBand> rowBandsRemainderFirst(size_t rows, size_t n);

// Runs work(begin, end) for every band: on the calling thread alone without 'threads',
// otherwise shared among the calling thread and the kept workers. A call made from inside
// a band, or a pool whose workers cannot be started, runs the bands on the calling thread,
// so the result is always complete. Calls from several threads take turns. The first
// exception of any band is raised again after all bands have ended.
void runRowBands(std::vector<RowBand> const & bands, RowBandWork const & work, bool threads);

// The proportional bands of 'rows', one per hardware thread with 'multithread', else one.
void runRowBands(size_t rows, bool multithread, RowBandWork const & work);

}

#endif
