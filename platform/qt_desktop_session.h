#pragma once
// The desktop session over D-Bus: notifications and keeping the session
// awake while a long job runs. Every call is asynchronous and silently
// skipped where there is no session bus or no such service.
#include <QDBusConnection>
#include <QString>

#include <memory>

class CDesktopSession {
public:
    // On the session bus.
    CDesktopSession() = default;
    // Ends a busy period still open.
    ~CDesktopSession();
    CDesktopSession(const CDesktopSession&) = delete;
    CDesktopSession& operator=(const CDesktopSession&) = delete;

    // Asks the session not to sleep until EndBusy (or destruction); a busy
    // period already open is ended first.
    void BeginBusy(const QString& reason);
    // Lets the session sleep again. The request's answer, when it comes
    // later, is withdrawn at once.
    void EndBusy();

    // A desktop notification with text as its summary.
    void Notify(const QString& text);

    // Who is named as asking (application name of both services).
    static const char* const kAppName;
    // The notification's icon (the program's icon theme name).
    static const char* const kIconName;

private:
    struct CBusyPeriod;
    bool Usable();

    // GUI thread only; the replies' handlers run there too.
    std::unique_ptr<QDBusConnection> m_pBus; // made on first use
    std::shared_ptr<CBusyPeriod> m_pBusy; // shared with the pending reply
};
