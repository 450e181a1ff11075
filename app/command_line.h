#pragma once
// The program's command line, read before any Qt application exists: --help,
// --version and mistakes are answered without a display, and a missing
// display is said in one line instead of Qt's abort.
#include <QString>

#include <string>
#include <vector>

// What the command line asks for.
enum class CCommandLineOutcome {
    Run,         // start the dialog, with the file named, if any
    ShowHelp,    // the help on stdout, exit status 0
    ShowVersion, // the version on stdout, exit status 0
    UsageError,  // an unknown option, a missing value, more than one file: one line on stderr, status 2
    NoDisplay,   // nothing to show the dialog on: one line on stderr, status 1
};

class CCommandLine {
public:
    // Reads argv and the environment (DISPLAY, WAYLAND_DISPLAY); its texts
    // follow the locale as the dialog's do.
    CCommandLine(int argc, char** argv);
    CCommandLine(const CCommandLine&) = delete;
    CCommandLine& operator=(const CCommandLine&) = delete;

    CCommandLineOutcome Outcome() const { return m_outcome; }
    // The help, the version or the error line, without the final newline;
    // empty for Run.
    const QString& Text() const { return m_text; }
    // For every outcome but Run: prints Text() where it belongs and gives
    // the exit status.
    int Finish() const;

    // For Run: the arguments the application gets, as long as it lives: the
    // program's name, Qt's own options in the form Qt reads them, then the
    // file (one that starts with '-' as ./-name, so Qt never takes it for
    // an option).
    int& QtArgc() { return m_qtArgc; }
    char** QtArgv() { return m_qtArgv.data(); }
    const std::vector<std::string>& QtArguments() const { return m_qtArgs; }

private:
    // Main thread only; set by the constructor.
    CCommandLineOutcome m_outcome = CCommandLineOutcome::Run;
    QString m_text;
    std::vector<std::string> m_qtArgs;
    std::vector<char*> m_qtArgv;
    int m_qtArgc = 0;
};
