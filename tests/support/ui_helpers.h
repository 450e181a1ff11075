#pragma once
// Small helpers for tests of the dialog.
#include "app/lumatrans_dlg.h"

#include "app/resource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Waits, serving Qt's events, until done() holds; false on time-out.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// Runs action on the modal widget that appears next (an About box, say),
// polling from inside its event loop; gives up after timeoutMs. The watch
// it returns can be ended early (EndModalWatch), so that it never outlives
// the case that started it.
inline QPointer<QTimer> OnNextModal(const std::function<void(QWidget*)>& action, int timeoutMs = 5000)
{
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, action, timeoutMs] {
        *waited += 20;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->deleteLater();
            timer->stop();
            action(modal);
        } else if (*waited > timeoutMs) {
            timer->deleteLater();
            timer->stop();
        }
    });
    timer->start(20);
    return timer;
}

inline void EndModalWatch(const QPointer<QTimer>& watch)
{
    if (watch) {
        watch->stop();
        watch->deleteLater();
    }
}

template <typename T>
T* Control(const CLumatransDlg& dlg, int id)
{
    return qobject_cast<T*>(dlg.GetDlgItem(id));
}

// Sets the two record boxes.
inline void Tick(CLumatransDlg& dlg, bool video, bool audio)
{
    Control<QCheckBox>(dlg, IDC_RECORD_VIDEO)->setChecked(video);
    Control<QCheckBox>(dlg, IDC_RECORD_AUDIO)->setChecked(audio);
}

// Chooses a container as the user does: the list sends its notification.
// The index found, -1 when the list has no such entry.
inline int ChooseContainer(CLumatransDlg& dlg, const char* text)
{
    auto* combo = Control<QComboBox>(dlg, IDC_CONTAINER);
    const int index = combo->findText(QString::fromUtf8(text));
    if (index >= 0) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    return index;
}

// A fixture with the dialog shown (and exposed) afresh for each test.
class ShownDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dlg = std::make_unique<CLumatransDlg>();
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    void TearDown() override { m_dlg.reset(); }
    CLumatransDlg& Dlg() { return *m_dlg; }

    std::unique_ptr<CLumatransDlg> m_dlg;
};
