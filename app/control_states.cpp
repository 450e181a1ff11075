#include "app/control_states.h"

#include "app/resource.h"

#include <QWidget>

namespace {
enum class CAct : unsigned char { Keep, Enable, Disable };

struct CStateRow {
    int id;
    CAct openSucceeded, openFailed, modeStarted, modeEnded, modeStopping;
};

constexpr CAct K = CAct::Keep;
constexpr CAct E = CAct::Enable;
constexpr CAct D = CAct::Disable;

constexpr CStateRow kStateTable[] = {
    {IDC_OPEN, K, K, D, E, K},
    {IDC_START, E, D, D, E, K},
    {IDC_STOP, D, E, E, D, D},
    {IDC_RECORD_VIDEO, K, K, D, E, K},
    {IDC_RECORD_AUDIO, K, K, D, E, K},
    {IDC_CONTAINER, K, K, D, E, K},
    {IDC_VIDEO_ENCODER, K, K, D, E, K},
    {IDC_AUDIO_ENCODER, K, K, D, E, K},
};

CAct ActFor(const CStateRow& row, CStateChange change)
{
    switch (change) {
    case CStateChange::OpenSucceeded:
        return row.openSucceeded;
    case CStateChange::OpenFailed:
        return row.openFailed;
    case CStateChange::ModeStarted:
        return row.modeStarted;
    case CStateChange::ModeEnded:
        return row.modeEnded;
    case CStateChange::ModeStopping:
        return row.modeStopping;
    }
    return CAct::Keep;
}
} // namespace

void ApplyStateChange(const std::map<int, QWidget*>& controls, CStateChange change)
{
    for (const CStateRow& row : kStateTable) {
        const CAct act = ActFor(row, change);
        const auto it = controls.find(row.id);
        if (act != CAct::Keep && it != controls.end())
            it->second->setEnabled(act == CAct::Enable);
    }
}

int NextControlAfter(CStateChange change)
{
    switch (change) {
    case CStateChange::OpenSucceeded:
    case CStateChange::ModeEnded:
        return IDC_START;
    case CStateChange::OpenFailed:
        return IDC_OPEN;
    case CStateChange::ModeStarted:
        return IDC_STOP;
    case CStateChange::ModeStopping:
        // Nothing to press until the run has ended; Snapshot still works.
        return IDC_SNAPSHOT;
    }
    return IDC_OPEN;
}
