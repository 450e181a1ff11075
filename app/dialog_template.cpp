#include "app/dialog_template.h"

#include "app/resource.h"

#include <QCoreApplication>

#ifndef LUMATRANS_VERSION
#error "LUMATRANS_VERSION comes from the project's version (CMakeLists.txt)"
#endif

const CDialogTemplate& MainDialogTemplate()
{
    using K = CControlKind;
    static const CDialogTemplate t{
        IDD_MAIN_DIALOG,
        QT_TRANSLATE_NOOP("DialogTemplate", "Lumatrans %1"),
        QSize(219, 255),
        {
            {IDC_STATIC, "IDC_STATIC", K::Label, QT_TRANSLATE_NOOP("DialogTemplate", "打开文件(&F):"),
             QRect(9, 170, 35, 8), false, IDC_INPUT_PATH},
            {IDC_STATIC, "IDC_STATIC", K::Label, QT_TRANSLATE_NOOP("DialogTemplate", "复用器类型(&C):"),
             QRect(2, 185, 42, 8), false, IDC_CONTAINER},
            {IDC_STATIC, "IDC_STATIC", K::Label, QT_TRANSLATE_NOOP("DialogTemplate", "视频编码器(&V):"),
             QRect(2, 200, 42, 8), false, IDC_VIDEO_ENCODER},
            {IDC_STATIC, "IDC_STATIC", K::Label, QT_TRANSLATE_NOOP("DialogTemplate", "音频编码器(&A):"),
             QRect(2, 215, 42, 8), false, IDC_AUDIO_ENCODER},
            {IDC_RECORD_VIDEO, "IDC_RECORD_VIDEO", K::CheckBox, QT_TRANSLATE_NOOP("DialogTemplate", "录制视频"), QRect(94, 231, 43, 10)},
            {IDC_RECORD_AUDIO, "IDC_RECORD_AUDIO", K::CheckBox, QT_TRANSLATE_NOOP("DialogTemplate", "录制音频"), QRect(143, 231, 43, 10)},
            {IDC_INPUT_PATH, "IDC_INPUT_PATH", K::Edit, "", QRect(42, 168, 140, 12)},
            {IDC_CONTAINER, "IDC_CONTAINER", K::DropList, "", QRect(42, 182, 140, 65)},
            {IDC_VIDEO_ENCODER, "IDC_VIDEO_ENCODER", K::DropList, "", QRect(42, 197, 140, 65)},
            {IDC_AUDIO_ENCODER, "IDC_AUDIO_ENCODER", K::DropList, "", QRect(42, 212, 140, 65)},
            {IDC_START, "IDC_START", K::Button, QT_TRANSLATE_NOOP("DialogTemplate", "启动(&R)"), QRect(186, 182, 32, 13), true},
            {IDC_STOP, "IDC_STOP", K::Button, QT_TRANSLATE_NOOP("DialogTemplate", "停止(&S)"), QRect(186, 198, 32, 13), true},
            {IDC_SNAPSHOT, "IDC_SNAPSHOT", K::Button, QT_TRANSLATE_NOOP("DialogTemplate", "截图(&P)"), QRect(186, 214, 32, 13)},
            {IDCANCEL, "IDCANCEL", K::Button, QT_TRANSLATE_NOOP("DialogTemplate", "退出(&Q)"), QRect(186, 231, 32, 13)},
            {IDC_VIDEO_AREA, "IDC_VIDEO_AREA", K::Frame, "", QRect(0, 0, 218, 164)},
            {IDC_OPEN, "IDC_OPEN", K::DefaultButton, QT_TRANSLATE_NOOP("DialogTemplate", "打开(&O)"), QRect(186, 167, 32, 13)},
            {IDC_STATIC, "IDC_STATUS_LINE", K::StatusLine,
             QT_TRANSLATE_NOOP("DialogTemplate", "使用ffmpeg进行视频格式转换                       日期:2012.02.14"), QRect(0, 245, 200, 9)},
        },
    };
    return t;
}

const std::vector<int>& MainDialogTabOrder()
{
    static const std::vector<int> order{IDC_INPUT_PATH,   IDC_OPEN,         IDC_CONTAINER, IDC_VIDEO_ENCODER,
                                        IDC_AUDIO_ENCODER, IDC_RECORD_VIDEO, IDC_RECORD_AUDIO, IDC_START,
                                        IDC_STOP,         IDC_SNAPSHOT,     IDCANCEL};
    return order;
}

const CDialogTemplate& AboutDialogTemplate()
{
    using K = CControlKind;
    static const CDialogTemplate t{
        IDD_ABOUTBOX,
        QT_TRANSLATE_NOOP("DialogTemplate", "关于 Lumatrans"),
        QSize(170, 62),
        {
            {IDC_STATIC, "IDC_STATIC", K::Icon, "", QRect(14, 14, 20, 20)},
            {IDC_STATIC, "IDC_STATIC", K::Label, QT_TRANSLATE_NOOP("DialogTemplate", "Lumatrans，%1 版"), QRect(42, 14, 114, 8)},
            {IDC_STATIC, "IDC_STATIC", K::Label, QT_TRANSLATE_NOOP("DialogTemplate", "版权所有 (C) 2012 Lumatrans 开发者"), QRect(42, 26, 114, 8)},
            {IDOK, "IDOK", K::DefaultButton, QT_TRANSLATE_NOOP("DialogTemplate", "确定"), QRect(113, 41, 50, 14)},
        },
    };
    return t;
}

QString DialogText(const char* text)
{
    const QString translated = QCoreApplication::translate("DialogTemplate", text);
    return translated.contains(QLatin1String("%1")) ? translated.arg(QLatin1String(LUMATRANS_VERSION)) : translated;
}
