#pragma once
// The player's keys while play mode runs: Space pauses and resumes, Left
// and Right go 5 s back and forward, Home goes to the start, A plays the
// next soundtrack; I and O set the In and Out marks at the picture on
// screen, Backspace clears both; while paused, "." shows the next picture
// and "," the one before. They work from the video area and from every control
// that has no use for the key (it reaches the dialog then); a focused push
// button keeps Space and Return for pressing it, but seeks with the arrows.
// A conversion and an idle dialog leave the keys their usual meaning.
#include <QObject>

#include <cstdint>

class CMediaEngine;
class QDialog;
class QEvent;
class QWidget;

class CPlayKeys : public QObject {
    Q_OBJECT
public:
    // How far Left and Right move the run (AV_TIME_BASE units).
    static constexpr int64_t kStepUs = 5000000;

    // Watches dialog, videoArea (may be null) and the dialog's push
    // buttons (for the arrows they would move the focus with); owned by
    // dialog.
    CPlayKeys(QDialog& dialog, QWidget* videoArea, CMediaEngine& engine);

signals:
    // A switched the play run to another soundtrack.
    void AudioTrackSwitched();
    // I, O or Backspace changed the marks.
    void MarksChanged();
    // "." or "," asked for another picture while paused.
    void PictureStepped();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CMediaEngine& m_engine;
};
