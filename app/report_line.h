#pragma once
// The dialog's bottom line: what the engine reported, in one line of the
// dialog's language; the title's progress while a mode runs.
#include "engine/engine_report.h"

#include <QString>

#include <cstdint>

// The bottom line's own text, shown when there is nothing to say
// (untranslated).
extern const char* const kNormalStatusText;

// The line for a snapshot that could not be saved (untranslated).
extern const char* const kSnapshotFailedText;

// The two above in the program's language.
QString NormalStatusText();
QString SnapshotFailedText();

// The line for a report; the normal text for CReason::None.
QString ReportLine(const CEngineReport& report);

// m:ss (h:mm:ss from an hour on); negative or unknown times are 0:00.
QString ClockText(int64_t us);

// The window title while converting: percent done and time left from the
// input's duration and the output's position; the time converted when the
// duration is unknown. elapsedMs: wall time since the start (0: unknown).
QString ConvertingTitle(const QString& base, int64_t outputUs, int64_t durationUs, int64_t elapsedMs);
// The window title while playing: the position, and the duration when known.
QString PlayingTitle(const QString& base, int64_t positionUs, int64_t durationUs);
