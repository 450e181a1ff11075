#include "app/file_dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

const char* const kInputFileFilter = QT_TRANSLATE_NOOP(
    "FileDialogs",
    "所有媒体文件 (*.avi *.aac *.asf *.wmv *.wma *.flm *.flv *.mkv *.mka *.mov *.3gp *.mp4 *.mp2 *.mp3 *.mpg "
    "*.mpeg *.vob *.ts *.rm *.ra *.rmvb *.swf *.wav *.mid *.ogg);;所有文件 (*)");

namespace {
std::optional<std::string> Run(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}
} // namespace

std::optional<std::string> ChooseInputFile(QWidget* owner)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QCoreApplication::translate("FileDialogs", kInputFileFilter));
    return Run(dialog);
}

std::optional<std::string> ChooseSnapshotFile(QWidget* owner, const std::string& proposedName)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setNameFilter(QCoreApplication::translate("FileDialogs", "png图像 (*.png)"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog.selectFile(QString::fromUtf8(proposedName.c_str()));
    return Run(dialog);
}
