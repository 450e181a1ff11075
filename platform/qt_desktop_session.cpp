#include "platform/qt_desktop_session.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <optional>

const char* const CDesktopSession::kAppName = "Lumatrans";
const char* const CDesktopSession::kIconName = "lumatrans";

namespace {
const char* const kScreenSaverService = "org.freedesktop.ScreenSaver";
const char* const kScreenSaverPath = "/org/freedesktop/ScreenSaver";
const char* const kNotificationsService = "org.freedesktop.Notifications";
const char* const kNotificationsPath = "/org/freedesktop/Notifications";

QDBusMessage ScreenSaverCall(const char* method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(kScreenSaverService),
                                          QString::fromLatin1(kScreenSaverPath),
                                          QString::fromLatin1(kScreenSaverService), QString::fromLatin1(method));
}

void SendUnInhibit(QDBusConnection& bus, uint cookie)
{
    QDBusMessage call = ScreenSaverCall("UnInhibit");
    call << cookie;
    // No reply is awaited: there is nothing to do about a refusal. A
    // service that is not running holds nothing to withdraw.
    call.setAutoStartService(false);
    bus.send(call);
}
} // namespace

// One Inhibit request and its answer.
struct CDesktopSession::CBusyPeriod {
    QDBusConnection bus;
    bool ended = false;
    std::optional<uint> cookie;
};

CDesktopSession::~CDesktopSession()
{
    EndBusy();
}

bool CDesktopSession::Usable()
{
    // The session bus is looked up only when first needed: a dialog that
    // never converts never connects.
    if (!m_pBus)
        m_pBus = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
    return m_pBus->isConnected();
}

void CDesktopSession::BeginBusy(const QString& reason)
{
    EndBusy();
    if (!Usable())
        return;
    QDBusMessage call = ScreenSaverCall("Inhibit");
    call << QString::fromLatin1(kAppName) << reason;
    auto period = std::make_shared<CBusyPeriod>(CBusyPeriod{*m_pBus, false, std::nullopt});
    m_pBusy = period;
    // The watcher belongs to the application, not to this object: an answer
    // that comes after the dialog has gone still gets withdrawn.
    auto* watcher = new QDBusPendingCallWatcher(m_pBus->asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [period](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            return;
        if (period->ended)
            SendUnInhibit(period->bus, reply.value());
        else
            period->cookie = reply.value();
    });
}

void CDesktopSession::EndBusy()
{
    if (!m_pBusy)
        return;
    m_pBusy->ended = true;
    if (m_pBusy->cookie)
        SendUnInhibit(m_pBusy->bus, *m_pBusy->cookie);
    m_pBusy.reset();
}

void CDesktopSession::Notify(const QString& text)
{
    if (!Usable())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
        QString::fromLatin1(kNotificationsService), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints,
    // expire_timeout (-1: the server's default).
    call << QString::fromLatin1(kAppName) << uint(0) << QString::fromLatin1(kIconName) << text << QString()
         << QStringList() << QVariantMap() << int(-1);
    // The notification's id is of no use: no answer is awaited.
    m_pBus->send(call);
}
