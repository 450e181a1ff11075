#pragma once
// The two dialogs as data: every control with its id, kind, text and place
// in dialog units, in template order (the tab order unless a dialog names
// one of its own).
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

enum class CControlKind {
    Label,         // static text, left aligned
    StatusLine,    // static text, centred: the dialog's status line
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
    const char* text; // UTF-8, untranslated; "&" marks a mnemonic, "%1" the version
    QRect dlu;        // x, y, width, height; drop lists include the dropped part
    bool disabled = false;
    int buddy = 0;    // labels: the id of the control they name (0: none)
};

struct CDialogTemplate {
    int id;
    const char* caption;
    QSize dluSize; // client area
    std::vector<CControlTemplate> controls;
};

const CDialogTemplate& MainDialogTemplate();
// The main dialog's tab stops by id, in the order of its layout: top to
// bottom, left to right (the video area, made later, comes after them).
const std::vector<int>& MainDialogTabOrder();
const CDialogTemplate& AboutDialogTemplate();

// A text of the templates (or resource.h) in the program's language, with
// "%1" (the caption, the About box) filled with the program's version.
QString DialogText(const char* text);
