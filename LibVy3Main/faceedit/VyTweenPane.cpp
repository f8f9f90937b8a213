/*
 * Blends three coordinate lists of the current face between a stored start and a loaded target. A
 * slider move computes its list afresh from those two and not from the face shown, so rounding
 * errors do not build up over many moves. All controls share one state object, whose dirty flag
 * tells outside edits from the pane's own: after writing the face, the pane checks the flag at
 * once to use up its own mark. An outside edit is therefore noticed in get(), when a control next
 * reads its value.
 */
#include "faceedit/VyTweenPane.hpp"

#include "faceedit/VyFaceFilePane.hpp"
#include "faceedit/VyFaceSnapshot.hpp"
#include "gui/VyGuiApiImage.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"

namespace Vy {

TweenState::TweenState(IPT<Sam3Coord> const & coordIn, std::shared_ptr<Gui3d::Capture> const & captureIn)
    : coord(coordIn), capture(captureIn), coordFlag(makeDirtyFlag(coordIn.node)), thumbnail(makeIPT(greyFaceThumb()))
{
    // Zeroes the values but keeps each part's length.
    for (std::vector<float> & part : start.crd.m)
        part.assign(part.size(), 0.0f);
    // Uses up the mark a new flag starts with, so the first get() does not take construction for
    // an outside edit.
    coordFlag->checkUpdate();
}

double TweenState::get(size_t slider)
{
    VY_ASSERT(slider < 3);
    // The check also clears the mark, so whichever slider asks first resets all three and the
    // others then read 0.
    if (coordFlag->checkUpdate()) {
        if (target) {
            target.reset();
            thumbnail.set(greyFaceThumb());
        }
        // The revision is written only if a value really changes, which spares the controls
        // watching it a needless refresh.
        if (values != std::array<double, 3>{}) {
            values.fill(0.0);
            revision.ref() += 1;
        }
    }
    return values[slider];
}

void TweenState::set(size_t slider, double tt)
{
    VY_ASSERT(slider < 3);
    values[slider] = tt;
    revision.ref() += 1;
    // Without a target the slider keeps its new value but the face is left alone.
    if (!target)
        return;
    size_t const ll = tweenList(slider);
    float const t32 = static_cast<float>(tt);
    // With start 2 and target 6, t = 0.25 gives 1.5 + 1.5 = 3, and t = 1.5 goes past the target to
    // 9 - 1 = 8.
    coord.ref().crd[ll] = weightedSum(target->coord.crd[ll], start.crd[ll], t32, 1.0f - t32);
    // Without this the next get() would see the pane's own write as an outside edit and drop the
    // target.
    coordFlag->checkUpdate();
}

void TweenState::loadTarget(Face3 const & face)
{
    // No view to capture is an internal error, raised before the target changes.
    VY_ASSERT_M(capture != nullptr, "3D view capture not available");
    // The capture comes before the assignments, so if it throws, the old target, start and slider
    // values remain.
    ImgRgba8 const thumb = captureFaces(coord, *capture, {face.coord}).front();
    target = face;
    start = coord.cref();
    values.fill(0.0);
    revision.ref() += 1;
    thumbnail.set(thumb);
    coordFlag->checkUpdate(); // the thumbnail's restore is not an outside change
}

GuiPtr tween(IPT<Sam3Coord> const & coord, std::shared_ptr<Gui3d::Capture> const & capture, bool withEdits)
{
    return tween(std::make_shared<TweenState>(coord, capture), withEdits);
}

GuiPtr tween(std::shared_ptr<TweenState> const & state, bool withEdits)
{
    static char const * const labels[3] = {"Symmetric Shape", "Asymmetric Shape", "Color"};
    GuiPtrs rows{guiText("Linearly interpolate between faces:"),
                 guiButton("Load Target",
                           [state]() {
                               std::optional<String8> const path = openVyFaceDialog();
                               if (!path)
                                   return;
                               // The file is read into a local face; if loading reports failure,
                               // the present target stays.
                               Face3 face;
                               if (loadVyFace(*path, face))
                                   state->loadTarget(face);
                           }),
                 guiImageFrom(state->thumbnail),
                 guiText("\nSlider at 0: current face when you click 'Load Target'\nSlider at 1: target face:")};
    using Range = Mat<double, 1, 2>;
    for (size_t ii = 0; ii < 3; ++ii) {
        // The lambdas share ownership of the state, so it lives as long as the controls that use
        // it.
        auto getter = [state, ii]() { return state->get(ii); };
        auto setter = [state, ii](double tt) { state->set(ii, tt); };
        auto slider = std::make_shared<GuiSlider>();
        slider->getter = getter;
        slider->setter = setter;
        slider->label = labels[ii];
        slider->range = Range(-0.5, 1.5);
        slider->tickSpacing = 0.5;
        slider->tickLabels = makeTickLabels(slider->range, 0.5, 0.0);
        slider->sideMargin = 5;
        // The coordinate is watched as well because an outside edit changes the revision only once
        // a getter has run; with the revision alone the sliders would keep their old positions.
        slider->updateFlag = makeDirtyFlag(DfgNodePtrs{state->revision.node, state->coord.node});
        if (!withEdits)
            rows.push_back(slider);
        else
            rows.push_back(guiSplitH(
                {slider, guiTextEditFixed(makeDirtyFlag(state->revision.node), getter, setter, Range(-9.9, 9.9), 2)}));
    }
    return guiSplitV(rows);
}

}
