#include "app/command_line.h"

#include "app/app_translation.h"
#include "platform/x11_display.h"

#include <QCommandLineParser>
#include <QTranslator>

#include <cstdio>
#include <memory>

#ifndef LUMATRANS_VERSION
#error "LUMATRANS_VERSION comes from the project's version (CMakeLists.txt)"
#endif

namespace {
const char* const kContext = "CommandLine";

const char* const kHelpText = QT_TRANSLATE_NOOP(
    "CommandLine",
    "用法：lumatrans [选项] [文件]\n"
    "打开一个视频或音频文件，显示其第一幅画面并播放（带声音），\n"
    "将它转换为 18 种容器格式之一，或把视频区域保存为 PNG 截图。\n"
    "\n"
    "选项：\n"
    "  -h, --help       显示本帮助并退出\n"
    "  -v, --version    显示版本并退出\n"
    "\n"
    "也接受 Qt 的标准选项，\n"
    "例如 -display 显示、-platform 平台、-style 样式。\n"
    "视频区域需要 X11 显示（DISPLAY）。");
const char* const kUnknownOption =
    QT_TRANSLATE_NOOP("CommandLine", "lumatrans：未知选项 “%1”（参见 lumatrans --help）");
const char* const kMissingValue =
    QT_TRANSLATE_NOOP("CommandLine", "lumatrans：选项 “%1” 需要一个值（参见 lumatrans --help）");
const char* const kUnexpectedValue =
    QT_TRANSLATE_NOOP("CommandLine", "lumatrans：选项 “%1” 不带值（参见 lumatrans --help）");
const char* const kTooManyFiles =
    QT_TRANSLATE_NOOP("CommandLine", "lumatrans：只能打开一个文件（参见 lumatrans --help）");
const char* const kNoDisplay =
    QT_TRANSLATE_NOOP("CommandLine", "lumatrans：没有显示：DISPLAY 和 WAYLAND_DISPLAY 都没有设置");
const char* const kDisplayUnreachable = QT_TRANSLATE_NOOP("CommandLine", "lumatrans：无法连接 X 显示 “%1”");

// Qt's own options (QGuiApplication, QApplication, the xcb platform), taken
// here so that they are not unknown, and handed on to the application.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                       "qwindowgeometry", "geometry", "qwindowtitle", "title",
                                       "qwindowicon", "icon", "session", "display", "name", "style",
                                       "stylesheet"};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "sync"};

class CTexts {
public:
    CTexts() : m_pTranslator(CAppTranslation::Load(QLocale::system())) {}
    QString operator()(const char* source) const
    {
        const QString translated = m_pTranslator ? m_pTranslator->translate(kContext, source) : QString();
        return translated.isEmpty() ? QString::fromUtf8(source) : translated;
    }

private:
    std::unique_ptr<QTranslator> m_pTranslator;
};

bool IsValueOption(const QString& name)
{
    for (const char* o : kQtValueOptions)
        if (name == QLatin1String(o))
            return true;
    return false;
}

// The option in args that QCommandLineParser refused for its value, with
// the text that says so; empty when none is found.
QString ValueMistake(const QStringList& args, const CTexts& tr)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--"))
            break;
        if (arg.size() < 2 || arg.at(0) != QLatin1Char('-'))
            continue;
        const int eq = arg.indexOf(QLatin1Char('='));
        const QString spelled = eq < 0 ? arg : arg.left(eq);
        QString name = spelled.mid(spelled.startsWith(QLatin1String("--")) ? 2 : 1);
        if (IsValueOption(name)) {
            if (eq < 0 && i + 1 >= args.size())
                return tr(kMissingValue).arg(spelled);
            if (eq < 0)
                ++i;
        } else if (eq >= 0) {
            return tr(kUnexpectedValue).arg(spelled);
        }
    }
    return {};
}

// The unknown option as it was typed (without a value after '=').
QString SpelledOption(const QStringList& args, const QString& name)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--"))
            break;
        const QString spelled = arg.section(QLatin1Char('='), 0, 0);
        if (spelled == QLatin1Char('-') + name || spelled == QLatin1String("--") + name)
            return spelled;
    }
    return QLatin1Char('-') + name;
}

} // namespace

CCommandLine::CCommandLine(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.isEmpty())
        args.append(QStringLiteral("lumatrans"));

    QCommandLineParser parser;
    // -platform xcb as Qt writes it, not -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : kQtValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : kQtFlagOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    const CTexts tr;
    auto fail = [this](CCommandLineOutcome outcome, const QString& line) {
        m_outcome = outcome;
        m_text = line;
    };
    if (!parser.parse(args)) {
        const QStringList unknown = parser.unknownOptionNames();
        QString line = unknown.isEmpty() ? ValueMistake(args, tr) : QString();
        if (line.isEmpty())
            line = tr(kUnknownOption).arg(unknown.isEmpty() ? args.value(1) : SpelledOption(args, unknown.first()));
        fail(CCommandLineOutcome::UsageError, line);
        return;
    }
    if (parser.isSet(help)) {
        fail(CCommandLineOutcome::ShowHelp, tr(kHelpText));
        return;
    }
    if (parser.isSet(version)) {
        fail(CCommandLineOutcome::ShowVersion, QStringLiteral("Lumatrans " LUMATRANS_VERSION));
        return;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        fail(CCommandLineOutcome::UsageError, tr(kTooManyFiles));
        return;
    }

    // Under Wayland alone the choice of platform is Qt's; an X display
    // named but not there would make Qt abort: say so instead.
    if (qgetenv("WAYLAND_DISPLAY").isEmpty()) {
        const QByteArray xDisplay =
            parser.isSet(QStringLiteral("display")) ? parser.value(QStringLiteral("display")).toLocal8Bit() : qgetenv("DISPLAY");
        if (xDisplay.isEmpty()) {
            fail(CCommandLineOutcome::NoDisplay, tr(kNoDisplay));
            return;
        }
        if (!XDisplayAnswers(xDisplay.constData())) {
            fail(CCommandLineOutcome::NoDisplay, tr(kDisplayUnreachable).arg(QString::fromLocal8Bit(xDisplay)));
            return;
        }
    }

    m_qtArgs.push_back(argv && argc > 0 && argv[0] ? argv[0] : "lumatrans");
    for (const char* name : kQtFlagOptions)
        if (parser.isSet(QString::fromLatin1(name)))
            m_qtArgs.push_back(std::string("-") + name);
    for (const char* name : kQtValueOptions)
        for (const QString& value : parser.values(QString::fromLatin1(name))) {
            m_qtArgs.push_back(std::string("-") + name);
            m_qtArgs.push_back(value.toLocal8Bit().toStdString());
        }
    if (!files.isEmpty()) {
        const std::string file = files.first().toLocal8Bit().toStdString();
        m_qtArgs.push_back(file.size() > 1 && file[0] == '-' ? "./" + file : file);
    }
    for (std::string& a : m_qtArgs)
        m_qtArgv.push_back(a.data());
    m_qtArgc = static_cast<int>(m_qtArgs.size());
    m_qtArgv.push_back(nullptr);
}

int CCommandLine::Finish() const
{
    const QByteArray text = m_text.toLocal8Bit();
    switch (m_outcome) {
    case CCommandLineOutcome::ShowHelp:
    case CCommandLineOutcome::ShowVersion:
        std::printf("%s\n", text.constData());
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CCommandLineOutcome::UsageError:
        std::fprintf(stderr, "%s\n", text.constData());
        return 2;
    case CCommandLineOutcome::NoDisplay:
        std::fprintf(stderr, "%s\n", text.constData());
        return 1;
    case CCommandLineOutcome::Run:
        break;
    }
    return 0;
}
