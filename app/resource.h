#pragma once
// Identifiers and fixed texts of the dialogs. Texts are UTF-8, in the
// dialogs' translation context (DialogText).
#include <QtGlobal>

// Dialog templates.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MAIN_DIALOG = 102;

// Icon and strings.
constexpr int IDR_MAINFRAME = 128;
constexpr int IDS_ABOUTBOX = 101;
constexpr const char* kAboutBoxMenuText = QT_TRANSLATE_NOOP("DialogTemplate", "关于 Lumatrans(&A)..."); // string 101

// Command id of the About item; any id whose low four bits are cleared to
// this value opens the About box.
constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Controls.
constexpr int IDC_STATIC = -1;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDC_VIDEO_AREA = 1002;
constexpr int IDC_START = 1003;
constexpr int IDC_SNAPSHOT = 1004;
constexpr int IDC_VIDEO_ENCODER = 1005;
constexpr int IDC_AUDIO_ENCODER = 1006;
constexpr int IDC_RECORD_VIDEO = 1007;
constexpr int IDC_RECORD_AUDIO = 1008;
constexpr int IDC_INPUT_PATH = 1009;
constexpr int IDC_STOP = 1010;
constexpr int IDC_CONTAINER = 1011;
constexpr int IDC_OPEN = 1012;
