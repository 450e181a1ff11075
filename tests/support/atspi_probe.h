#pragma once
// What a screen reader learns of a program, read over AT-SPI by
// support/atspi_probe.py (Debian's python3 with pyatspi). The program must
// run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on a session bus where the
// accessibility bus can be started (a private bus daemon activates it). The
// probe's questions are answered by the program's GUI thread: these
// helpers serve Qt's events while they wait, so the program may be this
// test process itself.
#include "tests/support/ui_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <memory>
#include <vector>

struct CAccessibleNode {
    QString role;
    QString name;
    QStringList labelledBy; // names of the nodes that label it
    bool hasValue = false;
    double value = 0;
    bool focusable = false;
    bool focused = false;
    bool showing = false;
};

struct CAccessibleEvent {
    QString type; // "object:state-changed:focused", "object:announcement", ...
    int detail1 = 0;
    QString role;
    QString name;
    QStringList labelledBy;
    QString data; // inserted text, announcement
};

inline QStringList ProbeArguments(qint64 pid, const char* command)
{
    return {QStringLiteral(LUMATRANS_ATSPI_PROBE), QString::number(pid), QString::fromLatin1(command)};
}

inline QStringList Strings(const QJsonValue& array)
{
    QStringList strings;
    for (const QJsonValue& v : array.toArray())
        strings << v.toString();
    return strings;
}

// The nodes of pid's showing windows in tree order; empty when the program
// never showed up.
inline std::vector<CAccessibleNode> AccessibleTree(qint64 pid, int timeoutMs = 60000)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral("/usr/bin/python3"), ProbeArguments(pid, "tree"));
    if (!WaitUntil([&probe] { return probe.state() == QProcess::NotRunning; }, timeoutMs)) {
        probe.kill();
        probe.waitForFinished();
        return {};
    }
    std::vector<CAccessibleNode> nodes;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        CAccessibleNode n;
        n.role = o.value(QLatin1String("role")).toString();
        n.name = o.value(QLatin1String("name")).toString();
        n.labelledBy = Strings(o.value(QLatin1String("labelled_by")));
        n.hasValue = o.value(QLatin1String("value")).isDouble();
        n.value = o.value(QLatin1String("value")).toDouble();
        n.focusable = o.value(QLatin1String("focusable")).toBool();
        n.focused = o.value(QLatin1String("focused")).toBool();
        n.showing = o.value(QLatin1String("showing")).toBool();
        nodes.push_back(n);
    }
    return nodes;
}

// Records pid's focus, name, text and announcement events from Start until
// the object goes.
class CAccessibleEvents {
public:
    ~CAccessibleEvents()
    {
        if (m_probe.state() != QProcess::NotRunning) {
            m_probe.kill();
            m_probe.waitForFinished();
        }
    }
    // True once the probe listens.
    bool Start(qint64 pid, int timeoutMs = 60000)
    {
        m_probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_probe.start(QStringLiteral("/usr/bin/python3"), ProbeArguments(pid, "events"));
        return WaitUntil([this] { return Read(), m_ready || m_probe.state() == QProcess::NotRunning; }, timeoutMs) &&
               m_ready;
    }
    // The events so far.
    const std::vector<CAccessibleEvent>& Events()
    {
        Read();
        return m_events;
    }
    // Waits until an event satisfies found; false on time-out.
    bool WaitFor(const std::function<bool(const CAccessibleEvent&)>& found, int timeoutMs)
    {
        return WaitUntil(
            [&] {
                for (const CAccessibleEvent& e : Events())
                    if (found(e))
                        return true;
                return false;
            },
            timeoutMs);
    }

private:
    void Read()
    {
        m_pending += m_probe.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line == "ready") {
                m_ready = true;
                continue;
            }
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            m_events.push_back({o.value(QLatin1String("type")).toString(), o.value(QLatin1String("detail1")).toInt(),
                                o.value(QLatin1String("role")).toString(), o.value(QLatin1String("name")).toString(),
                                Strings(o.value(QLatin1String("labelled_by"))), o.value(QLatin1String("data")).toString()});
        }
    }

    QProcess m_probe;
    QByteArray m_pending;
    bool m_ready = false;
    std::vector<CAccessibleEvent> m_events;
};
