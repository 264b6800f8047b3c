#pragma once

class QRect;
class QWidget;

namespace wendroft {

// Short animations of the editor's widgets, 0.12 s with an ease-out curve; none of them runs
// while the Reduce Motion setting is on. Each leaves the widget in its final state: an animation
// only changes how the widget looks on the way there. Main thread only.

// Fades the widget in from transparent. A child widget that already carries a graphics effect of
// another kind is not animated.
void fadeIn(QWidget& view);

// Gives the widget its new frame: the size at once, the position with a short slide that starts
// where the widget is shown now, also when an earlier slide is still running.
void glide(QWidget& view, const QRect& frame);

// Attaches a panel to a parent and shows it above the parent, fading it in when it was hidden.
// A panel that already has a parent keeps it; a parentless panel becomes a window of the parent.
// A fade that has not completed after 0.4 s is ended at full opacity.
void showAsChildOf(QWidget& panel, QWidget& parent);

} // namespace wendroft
