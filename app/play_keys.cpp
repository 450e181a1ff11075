#include "app/play_keys.h"

#include "engine/media_engine.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

CPlayKeys::CPlayKeys(QDialog& dialog, QWidget* videoArea, CMediaEngine& engine) : QObject(&dialog), m_engine(engine)
{
    dialog.installEventFilter(this);
    if (videoArea)
        videoArea->installEventFilter(this);
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        button->installEventFilter(this);
}

bool CPlayKeys::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, e);
    const auto* key = static_cast<const QKeyEvent*>(e);
    // Only the plain keys (the keypad's too): Alt+letter stays a mnemonic.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !m_engine.Playing())
        return QObject::eventFilter(watched, e);
    const bool press = type == QEvent::KeyPress;
    // A focused button is pressed with Space and Return, as everywhere.
    const bool pressesButton =
        key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (pressesButton && qobject_cast<QPushButton*>(watched))
        return QObject::eventFilter(watched, e);
    switch (key->key()) {
    case Qt::Key_Space:
        // A held key pauses once.
        if (press && !key->isAutoRepeat())
            m_engine.PausePlayback(!m_engine.PlaybackPaused());
        return true;
    case Qt::Key_Left:
        if (press)
            m_engine.SeekPlaybackBy(-kStepUs);
        return true;
    case Qt::Key_Right:
        if (press)
            m_engine.SeekPlaybackBy(kStepUs);
        return true;
    case Qt::Key_A:
        // A file with one soundtrack leaves the key its usual meaning; a
        // held key switches once.
        if (m_engine.AudioTracks().size() < 2)
            return QObject::eventFilter(watched, e);
        if (press && !key->isAutoRepeat() && m_engine.SwitchAudioTrack())
            emit AudioTrackSwitched();
        return true;
    case Qt::Key_I:
    case Qt::Key_O:
        // At the picture on screen; a held key marks once.
        if (press && !key->isAutoRepeat()) {
            if (key->key() == Qt::Key_I)
                m_engine.SetInMark(m_engine.PlayPositionUs());
            else
                m_engine.SetOutMark(m_engine.PlayPositionUs());
            emit MarksChanged();
        }
        return true;
    case Qt::Key_Backspace:
        // Said only when there was something to clear.
        if (press && !key->isAutoRepeat() && m_engine.HasMarks()) {
            m_engine.ClearMarks();
            emit MarksChanged();
        }
        return true;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        // Only while paused; a held key steps on.
        if (!m_engine.PlaybackPaused())
            return QObject::eventFilter(watched, e);
        if (press && m_engine.StepPicture(key->key() == Qt::Key_Period))
            emit PictureStepped();
        return true;
    case Qt::Key_Home:
        if (press)
            m_engine.SeekPlayback(m_engine.InputStartUs());
        return true;
    default:
        return QObject::eventFilter(watched, e);
    }
}
