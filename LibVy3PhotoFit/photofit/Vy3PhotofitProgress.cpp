#include "photofit/Vy3PhotofitProgress.hpp"

#include "core/VyException.hpp"

#include <algorithm>

namespace Vy {

std::vector<uint32_t> photofitImageIterations(int32_t quality)
{
    VY_ASSERT_M(quality >= -1 && quality <= 2, "photo fit quality " + toStr(quality));
    uint32_t const later = quality < 1 ? uint32_t(2 - quality) : 1u;
    if (quality < 2)
        return {1, later, later};
    return {1, later};
}

std::vector<PhotofitStage> photofitStages(int32_t quality)
{
    std::vector<PhotofitStage> out;
    out.push_back(PhotofitStage{"Fitting the face to the marked points", photofitLandmarkTicks});
    std::vector<uint32_t> const iterations = photofitImageIterations(quality);
    for (size_t k = 0; k < iterations.size(); ++k)
        out.push_back(
            PhotofitStage{"Matching the face to the photos, stage " + toStr(k + 1) + " of " + toStr(iterations.size()),
                          iterations[k] * photofitIterationTicks});
    return out;
}

void PhotofitTicker::beginStage(uint32_t ticks)
{
    m_stageEnd = m_count + ticks;
    m_spanEnd = m_stageEnd;
}

void PhotofitTicker::beginSpan(uint32_t ticks) { m_spanEnd = std::min(m_count + ticks, m_stageEnd); }

bool PhotofitTicker::fillTo(uint64_t end)
{
    if (!m_progress)
        return false;
    while (m_count < end) {
        ++m_count;
        if (m_progress(true))
            return true;
    }
    return m_progress(false);
}

bool PhotofitTicker::tick() { return fillTo(std::min(m_count + 1, m_spanEnd)); }

bool PhotofitTicker::endSpan() { return fillTo(m_spanEnd); }

bool PhotofitTicker::endStage()
{
    m_spanEnd = m_stageEnd;
    return fillTo(m_stageEnd);
}

void PhotofitTickingFunc::tick()
{
    if (m_ticker.tick())
        throw VyExceptionUserCancel();
}

void PhotofitTickingFunc::preIteration()
{
    m_func.preIteration();
    m_ticker.beginSpan(photofitIterationTicks);
}

void PhotofitTickingFunc::hessGrad(std::vector<bool> const & flags, MatV<double> const & deltas,
                                   std::vector<Mat<double, 2, 1>> & pairs)
{
    std::vector<uint32_t> flagged;
    for (uint32_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            flagged.push_back(i);
    if (flagged.empty()) {
        m_func.hessGrad(flags, deltas, pairs);
        return;
    }
    // Axes left out of a call keep their pairs, so the groups one after another give
    // what one call over all of them gives.
    size_t const group = (flagged.size() + photofitAxisGroups - 1) / photofitAxisGroups;
    for (size_t first = 0; first < flagged.size(); first += group) {
        std::vector<bool> part(flags.size(), false);
        for (size_t k = first; k < std::min(first + group, flagged.size()); ++k)
            part[flagged[k]] = true;
        m_func.hessGrad(part, deltas, pairs);
        tick();
    }
}

void PhotofitTickingFunc::hessian(MatV<double> const & scaledBasis, MatV<double> const & steps, MatV<double> & H)
{
    m_func.hessian(scaledBasis, steps, H);
    tick();
}

}
