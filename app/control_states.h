#pragma once
// Which controls each command outcome enables and disables. The mode shows
// only in these states: while a mode runs, the input, container, encoders
// and check boxes stay fixed.
#include <map>

class QWidget;

enum class CStateChange {
    OpenSucceeded,
    OpenFailed,
    ModeStarted, // play or conversion started
    ModeEnded,   // stopped, or a finished message
    ModeStopping, // a stop asked; the mode finishes on its own threads
};

// Applies the change to the controls found in controls (by id). Controls
// the change leaves alone (Snapshot, Exit, the path edit) are not touched.
void ApplyStateChange(const std::map<int, QWidget*>& controls, CStateChange change);

// The id of the control that acts next after a change: where the keyboard
// focus goes when the change disabled the focused control (for the start
// of a play run the dialog takes its video area instead, where it has one).
int NextControlAfter(CStateChange change);
