// The progress of one photo fit, planned before it starts: the fit's stages with the
// number of ticks each gives, and the counters that give them.
//
// A stage's ticks come from the fit's iterations: the landmark stage ticks once per
// iteration, up to its share; each image-stage iteration ticks once per share of axis
// evaluations done (a pass of the fitter's axis evaluations counts in a fixed number of
// equal shares) and once after its cross terms, up to its share. Ticks beyond a share
// are not given (the bar stays, never wraps); a stage or iteration that ends early gives
// its remaining ticks at its end, so every stage ends exactly at its planned count.
//
// Threads: everything here runs on the fit's thread (the progress dialog's worker); the
// ticks given while axis evaluations run come from it too (the evaluations' calling
// thread), never from their workers.
#ifndef VY3_PHOTOFIT_PROGRESS_HPP
#define VY3_PHOTOFIT_PROGRESS_HPP

#include "core/VyString.hpp"
#include "fit/Vy3FitFunc.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Vy {

// The long-job callback: called with true for a tick of progress, false to poll;
// returns true when the user cancelled.
using PhotofitProgress = std::function<bool(bool tick)>;

// Ticks of the landmark stage, and of one image-stage iteration.
inline constexpr uint32_t photofitLandmarkTicks = 8;
inline constexpr uint32_t photofitIterationTicks = 16;
// Shares into which one pass of axis evaluations is counted, one tick each.
inline constexpr uint32_t photofitAxisGroups = 6;

// The ticks of a pass over 'flagged' axes: the number of shares of
// ceil(flagged / photofitAxisGroups) axes that cover them (0 for none).
uint32_t photofitAxisTicks(size_t flagged);

struct PhotofitStage
{
    String8 text; // what the fit is doing, in the user's words
    uint32_t ticks = 0;
};

// The iterations of each image stage for a quality (-1..2): {1, 3, 3} for -1, {1, 2, 2}
// for 0, {1, 1, 1} for 1 and {1, 1} for 2.
std::vector<uint32_t> photofitImageIterations(int32_t quality);

// The stages of fitPhotos for a quality, in order: the landmark stage, then each image
// stage "k of n". Their ticks add up to the ticks of a complete fit.
std::vector<PhotofitStage> photofitStages(int32_t quality);

// Gives the planned ticks through a progress callback (which may be empty: then every
// call does nothing and answers false). A stage is a share of ticks; a span is a share
// within the stage (one iteration). All answer true once the user has cancelled.
class PhotofitTicker
{
public:
    explicit PhotofitTicker(PhotofitProgress const & progress) : m_progress(progress) {}

    void beginStage(uint32_t ticks);
    void beginSpan(uint32_t ticks);
    // One tick while the span has room, else a poll.
    bool tick();
    // The span's remaining ticks, then a poll.
    bool endSpan();
    // The stage's remaining ticks, then a poll.
    bool endStage();
    uint64_t count() const { return m_count; }
    // False without a progress callback: every tick does nothing.
    bool active() const { return bool(m_progress); }

private:
    bool fillTo(uint64_t end);

    PhotofitProgress const & m_progress;
    uint64_t m_count = 0;
    uint64_t m_stageEnd = 0;
    uint64_t m_spanEnd = 0;
};

// A fit function that passes every call to another and ticks while the fitter works on
// it: each iteration is a span of photofitIterationTicks; the flagged axes of each
// hessGrad are evaluated in one call, which gives photofitAxisTicks ticks as its
// evaluations get done (through the other function's hessGrad progress; those it has not
// given by its end after it); one tick after the cross terms. A cancel seen at a tick
// raises VyExceptionUserCancel (from within the evaluations when they give the tick).
class PhotofitTickingFunc : public Vy3FitFunc
{
public:
    PhotofitTickingFunc(Vy3FitFunc & func, PhotofitTicker & ticker) : m_func(func), m_ticker(ticker) {}

    uint32_t numDofs() override { return m_func.numDofs(); }
    MatV<double> getParams() override { return m_func.getParams(); }
    void setParams(MatV<double> const & p) override { m_func.setParams(p); }
    double merit() override { return m_func.merit(); }
    void preIteration() override;
    void hessGrad(std::vector<bool> const & flags, MatV<double> const & deltas,
                  std::vector<Mat<double, 2, 1>> & pairs) override;
    void hessian(MatV<double> const & scaledBasis, MatV<double> const & steps, MatV<double> & H) override;
    void postIteration() override { m_func.postIteration(); }
    String8 description() override { return m_func.description(); }

private:
    void tick();

    Vy3FitFunc & m_func;
    PhotofitTicker & m_ticker;
};

}

#endif
