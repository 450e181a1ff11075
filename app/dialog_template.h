#pragma once
// The two dialogs as data: every control with its id, kind, text and place
// in dialog units, in template order (which is also the tab order).
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

enum class CControlKind {
    Label,         // static text, left aligned
    CentredLabel,  // static text, centred
    Icon,          // the program's icon
    Frame,         // static with a sunken edge
    Edit,          // read-only edit that scrolls horizontally
    DropList,      // non-editable, unsorted drop-down list
    CheckBox,      // automatic two-state check box
    Button,        // push button
    DefaultButton, // the dialog's default push button
};

struct CControlTemplate {
    int id;
    const char* name; // object name: the id's symbol
    CControlKind kind;
    const char* text; // UTF-8, untranslated; "&" marks a mnemonic on buttons
    QRect dlu;        // x, y, width, height; drop lists include the dropped part
    bool disabled = false;
};

struct CDialogTemplate {
    int id;
    const char* caption;
    QSize dluSize; // client area
    std::vector<CControlTemplate> controls;
};

const CDialogTemplate& MainDialogTemplate();
const CDialogTemplate& AboutDialogTemplate();

// A text of the templates (or resource.h) in the program's language.
QString DialogText(const char* text);
