#include "viewer/model/PanelState.h"

namespace viewer {

namespace {

// The corner ellipse of the window outline: the fold buttons round it at 20, every
// other path at 15.
constexpr int kEllipseFold = 20;
constexpr int kEllipse = 15;

PanelDecision folded(const PanelInputs& in)
{
    // The panel folded in: 8192 by the user's row and the target's window kind.
    PanelDecision d;
    d.expanded = false;
    d.foldOutVisible = in.foldOutAllowed && !in.compact;
    d.foldInVisible = false;
    return d;
}

} // namespace

PanelDecision decidePanelState(const PanelInputs& in)
{
    PanelDecision d;
    switch (in.event) {
    case PanelEvent::SetUp:
        // The same rule as a device change from the folded-in window: a compact
        // target offers 8193 (its keys live in the collapsed window), any other 8192.
        d.expanded = false;
        d.foldOutVisible = !in.compact && in.foldOutAllowed;
        d.foldInVisible = in.compact && in.foldInAllowed;
        d.keys = PanelKeys::Hide;
        d.windowExpanded = false;
        d.cornerEllipse = kEllipse;
        break;

    case PanelEvent::DeviceModified:
        if (in.compact && in.expanded) {
            // A compact target folds the panel in.
            d.expanded = false;
            d.keys = PanelKeys::Hide;
            if (!in.fullScreen) {
                d.windowExpanded = false;
                d.cornerEllipse = kEllipse;
                d.centre = true;
            }
        } else if (in.compact) {
            d.expanded = false;
            d.keys = PanelKeys::PlaceLimited;
            d.foldInVisible = in.foldInAllowed;
        } else if (in.expanded) {
            d.expanded = true;
            d.keys = PanelKeys::Place;
            d.foldInVisible = in.foldInAllowed;
        } else {
            d.expanded = false;
            d.keys = PanelKeys::Hide;
            d.foldOutVisible = in.foldOutAllowed;
        }
        if (in.fullScreen) {
            d.keys = PanelKeys::Hide;
            d.foldOutVisible = d.foldInVisible = false;
        }
        break;

    case PanelEvent::FoldOut:
        d.expanded = true;
        d.keys = PanelKeys::Place;
        d.foldInVisible = in.foldInAllowed;
        d.windowExpanded = true;
        d.cornerEllipse = kEllipseFold;
        break;

    case PanelEvent::FoldIn:
        d.expanded = false;
        d.keys = PanelKeys::Hide;
        d.foldOutVisible = in.foldOutAllowed;
        d.windowExpanded = false;
        d.cornerEllipse = kEllipseFold;
        break;

    case PanelEvent::Relayout:
        // The fold buttons keep their state; the window follows the panel.
        d.expanded = in.expanded;
        d.keepFoldButtons = true;
        if (in.fullScreen) {
            d.keys = PanelKeys::Keep;
        } else {
            d.keys = in.expanded ? PanelKeys::Place : PanelKeys::Hide;
            d.windowExpanded = in.expanded;
            d.cornerEllipse = kEllipse;
        }
        break;

    case PanelEvent::FullScreenOff:
        d.centre = true;
        d.cornerEllipse = kEllipse;
        if (in.expanded) {
            d.enableRowControls = true;
            if (in.compact) {
                d.expanded = false;
                d.keys = PanelKeys::Hide;
                d.windowExpanded = false;
            } else {
                d.expanded = true;
                d.keys = PanelKeys::Place;
                d.windowExpanded = true;
                d.foldInVisible = in.foldInAllowed;
            }
        } else {
            const PanelDecision f = folded(in);
            d.expanded = f.expanded;
            d.foldOutVisible = f.foldOutVisible;
            d.foldInVisible = f.foldInVisible;
            d.keys = PanelKeys::Hide;
            d.windowExpanded = false;
        }
        break;
    }
    return d;
}

} // namespace viewer
