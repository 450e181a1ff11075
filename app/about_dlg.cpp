#include "app/about_dlg.h"

#include "app/app_icon.h"
#include "app/dialog_builder.h"
#include "app/resource.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const auto controls = BuildDialog(*this, AboutDialogTemplate(), AppIcon());
    setFixedSize(size()); // a modal frame, not a sizing border
    if (auto* ok = qobject_cast<QPushButton*>(controls.at(IDOK)))
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
