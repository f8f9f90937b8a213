// Random draws from the one global engine (VyGlobals). Not locked: one thread at a time.
#ifndef VY_RANDOM_HPP
#define VY_RANDOM_HPP

#include <cstdint>
#include <vector>

namespace Vy {

// One standard normal sample by Marsaglia's polar method (two or more draws).
double randNormal();
// n samples, entry i being randNormal() * stdDev + mean; n = 0 draws nothing.
std::vector<double> randNormals(uint64_t n, double mean, double stdDev);
// The lowest bit of one draw.
bool randBool();

}

#endif
