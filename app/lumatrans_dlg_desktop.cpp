// The desktop session around a conversion.
#include "app/lumatrans_dlg.h"

#include "platform/qt_desktop_session.h"

void CLumatransDlg::OnConversionStarted()
{
    m_pDesktop->BeginBusy(tr("正在转换视频"));
}

void CLumatransDlg::OnConversionEnded()
{
    m_pDesktop->EndBusy();
    // The bottom line says how it ended; a user looking elsewhere hears it
    // from the desktop.
    if (!isActiveWindow())
        m_pDesktop->Notify(m_strStatusLine);
}
