#include "core/VyScratchPool.hpp"

#include <algorithm>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The living pools. Made at the first pool's enrolment, so it outlives every pool
// (statics end in the reverse order of their construction).
struct PoolRegistry
{
    std::mutex mutex;
    std::vector<ScratchPoolBase *> pools;
};

PoolRegistry & registry()
{
    static PoolRegistry reg;
    return reg;
}

}
}

void ScratchPoolBase::enrol()
{
    VY_LOCAL::PoolRegistry & reg = VY_LOCAL::registry();
    std::lock_guard<std::mutex> const lock(reg.mutex);
    reg.pools.push_back(this);
}

void ScratchPoolBase::withdraw() noexcept
{
    VY_LOCAL::PoolRegistry & reg = VY_LOCAL::registry();
    std::lock_guard<std::mutex> const lock(reg.mutex);
    reg.pools.erase(std::remove(reg.pools.begin(), reg.pools.end(), this), reg.pools.end());
}

void releaseIdleScratch()
{
    VY_LOCAL::PoolRegistry & reg = VY_LOCAL::registry();
    std::lock_guard<std::mutex> const lock(reg.mutex);
    for (ScratchPoolBase * pool : reg.pools)
        pool->releaseIdle();
}

}
