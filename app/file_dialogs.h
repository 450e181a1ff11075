#pragma once
// The open and save dialogs of the commands. Paths are in the file
// system's encoding (UTF-8).
#include <optional>
#include <string>

class QWidget;

// Asks for the input file; nothing when the user cancelled.
std::optional<std::string> ChooseInputFile(QWidget* owner);

// Asks where to save a snapshot, proposing proposedName in the Pictures
// folder; confirms before replacing a file. Nothing when cancelled.
std::optional<std::string> ChooseSnapshotFile(QWidget* owner, const std::string& proposedName);

// The open dialog's two filter entries in Qt's syntax (untranslated).
extern const char* const kInputFileFilter;
