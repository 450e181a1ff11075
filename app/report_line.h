#pragma once
// The dialog's bottom line: what the engine reported, in one line of the
// dialog's language; the title's progress while a mode runs.
#include "engine/engine_report.h"

#include <QString>

#include <cstdint>
#include <string>

// The bottom line's own text, shown when there is nothing to say
// (untranslated).
extern const char* const kNormalStatusText;

// The line for a snapshot that could not be saved (untranslated).
extern const char* const kSnapshotFailedText;

// The two above in the program's language.
QString NormalStatusText();
QString SnapshotFailedText();
// A snapshot saved to path (its file name is said).
QString SnapshotSavedText(const std::string& path);
// Why there is no video area: Qt does not run on X11.
QString NeedsX11Text();

// The line for a report; the normal text for CReason::None.
QString ReportLine(const CEngineReport& report);

// The soundtrack played: "Audio number/count: language title" in the
// program's language (what the file does not say is left out).
QString AudioTrackLine(int number, int count, const std::string& language, const std::string& title);

// m:ss (h:mm:ss from an hour on); negative or unknown times are 0:00.
QString ClockText(int64_t us);

// m:ss.hh, to the hundredth of a second (h:mm:ss.hh from an hour on).
QString PreciseClockText(int64_t us);

// The marks set (AV_NOPTS_VALUE: not set), for the title: "入点 0:05.00 –
// 出点 0:20.00" ("In 0:05.00 – Out 0:20.00"), the one set alone; empty
// without marks.
QString MarksTitleText(int64_t inUs, int64_t outUs);
// The bottom line for the marks: "入点 0:05.00 · 出点 0:20.00 · 15.00 秒"
// ("In 0:05.00 · Out 0:20.00 · 15.00 s"; the part's length when both are
// set); fromStart: the input cannot be moved to
// In, so a conversion of the part reads it from its start. Empty without
// marks.
QString MarksLine(int64_t inUs, int64_t outUs, bool fromStart);
// The bottom line once the marks were cleared.
QString MarksClearedText();

// How much of durationUs positionUs has done: 0..1, and 0..100 (rounded
// down); 0 for an unknown duration.
double ShareDone(int64_t positionUs, int64_t durationUs);
int PercentDone(int64_t positionUs, int64_t durationUs);

// The window title while converting: percent done and time left from the
// input's duration and the output's position; the time converted when the
// duration is unknown. elapsedMs: wall time since the start (0: unknown).
QString ConvertingTitle(const QString& base, int64_t outputUs, int64_t durationUs, int64_t elapsedMs);
// The window title while playing: the position (to the hundredth when
// precise), the duration when known, and marks (MarksTitleText) when not
// empty.
QString PlayingTitle(const QString& base, int64_t positionUs, int64_t durationUs, bool precise = false,
                     const QString& marks = QString());
