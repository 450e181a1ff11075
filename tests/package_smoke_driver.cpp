// Drives the installed program for scripts/test-package.sh: a library the
// script preloads (LD_PRELOAD) into /usr/bin/lumatrans, never part of the
// package. Once the application exists it waits for the dialog to show the
// file named on the command line, takes a snapshot through the save
// dialog, converts the file to Matroska with both record boxes ticked,
// writes the files the process has mapped, and quits through the dialog's
// Quit button. Every step goes into LUMATRANS_SMOKE_DIR/driver.log; the
// last line is "done" when all went through.
// The script builds it (g++, warnings as errors); no build of the project does.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr int kTickMs = 100;
constexpr qint64 kStepLimitMs = 90000;

class CSmokeDriver : public QObject {
public:
    explicit CSmokeDriver(const QString& dir) : QObject(QCoreApplication::instance()), m_dir(dir)
    {
        m_log = std::fopen(QFile::encodeName(dir + QStringLiteral("/driver.log")).constData(), "w");
        m_steps = {
            [this] { return Opened(); },        [this] { return AskSnapshot(); }, [this] { return SaveSnapshot(); },
            [this] { return SnapshotSaved(); }, [this] { return StartConvert(); }, [this] { return ConvertStarted(); },
            [this] { return ConvertEnded(); },  [this] { return Quit(); },
        };
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(kTickMs);
        m_stepTime.start();
    }
    ~CSmokeDriver() override
    {
        if (m_log)
            std::fclose(m_log);
    }

private:
    void Log(const QString& line)
    {
        if (!m_log)
            return;
        std::fprintf(m_log, "%s\n", line.toUtf8().constData());
        std::fflush(m_log);
    }

    // One step per tick while it says it is done; a step that waits too
    // long ends the program with status 3.
    void Tick()
    {
        if (m_step >= m_steps.size())
            return;
        if (m_steps[m_step]()) {
            ++m_step;
            m_stepTime.restart();
        } else if (m_stepTime.elapsed() > kStepLimitMs) {
            Log(QStringLiteral("timed out in step %1").arg(m_step));
            std::fflush(nullptr);
            std::_Exit(3);
        }
    }

    QDialog* Main() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->findChild<QPushButton*>(QStringLiteral("IDC_START")))
                return d;
        return nullptr;
    }
    template <class T>
    T* Control(const char* name) const
    {
        QDialog* d = Main();
        return d ? d->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QString StatusLine() const
    {
        auto* label = Control<QLabel>("IDC_STATUS_LINE");
        return label ? label->text() : QString();
    }
    // Clicks once the current event is handled: a click that opens a modal
    // dialog must not run inside this timer.
    static void ClickLater(QAbstractButton* b) { QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection); }

    bool Opened()
    {
        auto* start = Control<QPushButton>("IDC_START");
        auto* path = Control<QLineEdit>("IDC_INPUT_PATH");
        if (!start || !path || !start->isEnabled() || path->text().isEmpty())
            return false;
        Log(QStringLiteral("opened %1; window \"%2\"").arg(path->text(), Main()->windowTitle()));
        return true;
    }
    bool AskSnapshot()
    {
        ClickLater(Control<QPushButton>("IDC_SNAPSHOT"));
        return true;
    }
    bool SaveSnapshot()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            if (!fd || !fd->isVisible())
                continue;
            // The proposed name, in the smoke folder.
            fd->setDirectory(m_dir);
            // As the Save button does (QFileDialog keeps its accept() protected).
            static_cast<QDialog*>(fd)->accept();
            m_snapshot = fd->selectedFiles().value(0);
            Log(QStringLiteral("snapshot saved as %1").arg(m_snapshot));
            return true;
        }
        return false;
    }
    bool SnapshotSaved()
    {
        const QFileInfo png(m_snapshot);
        if (!png.exists() || png.size() == 0) {
            if (StatusLine() != m_lastStatus)
                Log(QStringLiteral("bottom line \"%1\"").arg(m_lastStatus = StatusLine()));
            return false;
        }
        Log(QStringLiteral("snapshot %1 bytes; bottom line \"%2\"").arg(png.size()).arg(StatusLine()));
        return true;
    }
    bool StartConvert()
    {
        auto* container = Control<QComboBox>("IDC_CONTAINER");
        if (!container)
            return false;
        const int i = container->findText(QStringLiteral("matroska("), Qt::MatchStartsWith);
        if (i < 0) {
            Log(QStringLiteral("no matroska in the container list"));
            return false;
        }
        container->setCurrentIndex(i);
        // As a user's choice arrives.
        emit container->activated(i);
        auto* video = Control<QComboBox>("IDC_VIDEO_ENCODER");
        auto* audio = Control<QComboBox>("IDC_AUDIO_ENCODER");
        if (!video || !audio || video->count() == 0 || audio->count() == 0)
            return false;
        Control<QCheckBox>("IDC_RECORD_VIDEO")->setChecked(true);
        Control<QCheckBox>("IDC_RECORD_AUDIO")->setChecked(true);
        Log(QStringLiteral("converting to %1 with %2 and %3")
                .arg(container->currentText(), video->currentText(), audio->currentText()));
        // A short clip may convert between two ticks: the run is seen
        // beginning when Open goes disabled, whenever that is.
        if (auto* open = Control<QPushButton>("IDC_OPEN"))
            open->installEventFilter(this);
        ClickLater(Control<QPushButton>("IDC_START"));
        return true;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            if (auto* open = qobject_cast<QWidget*>(watched); open && !open->isEnabled())
                m_bRunBegan = true;
        }
        return QObject::eventFilter(watched, event);
    }
    bool ConvertStarted() const { return m_bRunBegan; }
    bool ConvertEnded()
    {
        auto* open = Control<QPushButton>("IDC_OPEN");
        if (!open || !open->isEnabled())
            return false;
        Log(QStringLiteral("conversion ended; bottom line \"%1\"").arg(StatusLine()));
        // What the program has mapped: libraries, plugins, fonts.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QFile copy(m_dir + QStringLiteral("/maps.txt"));
        if (maps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
            copy.write(maps.readAll());
        return true;
    }
    bool Quit()
    {
        Log(QStringLiteral("done"));
        ClickLater(Control<QPushButton>("IDCANCEL"));
        m_timer.stop();
        return true;
    }

    // GUI thread only.
    QString m_dir;
    std::FILE* m_log = nullptr;
    QTimer m_timer;
    QElapsedTimer m_stepTime;
    std::vector<std::function<bool()>> m_steps;
    size_t m_step = 0;
    QString m_lastStatus;
    QString m_snapshot;
    bool m_bRunBegan = false;
};

void StartSmokeDriver()
{
    const QString dir = qEnvironmentVariable("LUMATRANS_SMOKE_DIR");
    if (!dir.isEmpty())
        new CSmokeDriver(dir); // owned by the application
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartSmokeDriver)
