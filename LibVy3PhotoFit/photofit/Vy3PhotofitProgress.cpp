/*
 * Plans a fit's ticks per stage and hands them out through one running count. The ticker holds two
 * limits on that count, the end of the stage and the end of the span inside it, and every tick or
 * fill runs through fillTo, which stops at the first cancel. The ticking function wraps another
 * fit function, opens a span at each iteration and turns a cancel into an exception. A stage has
 * to be begun before its spans, since a span is cut off at the stage's end.
 */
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
    // For quality 0 the plan is 8 + (1 + 2 + 2) * 16 = 88 ticks.
    out.push_back(PhotofitStage{"Fitting the face to the marked points", photofitLandmarkTicks});
    std::vector<uint32_t> const iterations = photofitImageIterations(quality);
    for (size_t k = 0; k < iterations.size(); ++k)
        out.push_back(
            PhotofitStage{"Matching the face to the photos, stage " + toStr(k + 1) + " of " + toStr(iterations.size()),
                          iterations[k] * photofitIterationTicks});
    return out;
}

uint32_t photofitAxisTicks(size_t flagged)
{
    if (flagged == 0)
        return 0;
    // Both divisions round up, so the result can be below photofitAxisGroups: 13 axes make shares
    // of 3 and thus 5 ticks.
    size_t const share = (flagged + photofitAxisGroups - 1) / photofitAxisGroups;
    return uint32_t((flagged + share - 1) / share);
}

void PhotofitTicker::beginStage(uint32_t ticks)
{
    m_stageEnd = m_count + ticks;
    // Until beginSpan narrows it, the span is the whole stage; the landmark stage ticks this way.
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
    // Polled even when nothing was left to give, so a cancel is still noticed once the share is
    // used up.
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
    uint32_t const ticks = photofitAxisTicks(size_t(std::count(flags.begin(), flags.end(), true)));
    // All the axes are evaluated in one run, which keeps every worker busy to its end; the
    // ticks come as shares of its evaluations are done, and those still due when it ends
    // after it.
    uint32_t given = 0;
    if (ticks > 0 && m_ticker.active())
        m_func.setHessGradProgress([this, ticks, &given](uint32_t done, uint32_t total) {
            // Rounded down, so the last tick waits for the last evaluation: with 5 ticks, 17 of 40
            // done makes 85 / 40 = 2 due.
            uint32_t const due = total > 0 ? uint32_t(std::min<uint64_t>(uint64_t(done) * ticks / total, ticks)) : 0;
            for (; given < due; ++given)
                if (m_ticker.tick())
                    return true;
            return false;
        });
    // The callback refers to the local count, so it is removed on every way out, including a
    // cancel's exception.
    struct Forget
    {
        Vy3FitFunc & func;
        ~Forget() { func.setHessGradProgress({}); }
    } const forget{m_func};
    m_func.hessGrad(flags, deltas, pairs);
    for (; given < ticks; ++given)
        tick();
}

void PhotofitTickingFunc::hessian(MatV<double> const & scaledBasis, MatV<double> const & steps, MatV<double> & H)
{
    m_func.hessian(scaledBasis, steps, H);
    tick();
}

}
