#pragma once
// The player's keys while play mode runs: Space pauses and resumes, Left
// and Right go 5 s back and forward, Home goes to the start. They work on
// the dialog, its video area and its push buttons (Space then pauses
// instead of pressing the button); the other controls, a conversion and an
// idle dialog keep the keys' usual meaning.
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
    // buttons; owned by dialog.
    CPlayKeys(QDialog& dialog, QWidget* videoArea, CMediaEngine& engine);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CMediaEngine& m_engine;
};
