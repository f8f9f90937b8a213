// Walks every index of a D-dimensional box of unsigned indices, axis 0 fastest.
//
//   for (IterVolume it(lower, upper); it.valid; it.next())
//       visit(it.current);
#ifndef VY_ITER_HPP
#define VY_ITER_HPP

#include "core/VyException.hpp"
#include "math/VyMatrixC.hpp"

namespace Vy {

template<size_t D>
struct IterBox
{
    using Idx = Mat<unsigned, D, 1>;

    Idx lower; // inclusive
    Idx upper; // exclusive
    Idx step;
    Idx current;
    bool valid = false;

    // Every axis must have lower < upper, and no step may be 0.
    IterBox(Idx lowerIncl, Idx upperExcl, Idx steps = Idx(1u))
        : lower(lowerIncl), upper(upperExcl), step(steps), current(lowerIncl)
    {
        for (size_t d = 0; d < D; ++d)
            VY_ASSERT(lower[d] < upper[d]);
        bool anyZeroStep = false;
        for (size_t d = 0; d < D; ++d)
            anyZeroStep = anyZeroStep || (step[d] == 0);
        VY_ASSERT(!anyZeroStep);
        valid = true;
        for (size_t d = 0; d < D; ++d)
            valid = valid && (current[d] < upper[d]);
    }

    // From the origin to upper, by unit steps.
    explicit IterBox(Idx upperExcl) : IterBox(Idx(0u), upperExcl) {}

    // Advances axis 0; an axis that passes its upper bound returns to its lower bound
    // and carries into the next axis. Passing the last axis ends the iteration.
    void next()
    {
        VY_ASSERT(valid);
        for (size_t d = 0; d < D; ++d) {
            // Compare before adding so that a large step cannot wrap around.
            if (upper[d] - current[d] > step[d]) {
                current[d] += step[d];
                return;
            }
            current[d] = lower[d];
        }
        valid = false;
    }
};

using IterRect = IterBox<2>;
using IterVolume = IterBox<3>;

}

#endif
