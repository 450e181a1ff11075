#pragma once
// Makes the controls of a dialog template as children of a dialog.
#include "app/dialog_template.h"
#include "app/dialog_units.h"

#include <QIcon>

#include <map>

class QDialog;
class QWidget;

// Sets the dialog's font, caption and client size and creates its controls
// in template order, with the tab order following that order. Returns the
// controls that have an id of their own, by id.
std::map<int, QWidget*> BuildDialog(QDialog& dialog, const CDialogTemplate& tmpl, const QIcon& icon);

// The height of a drop list's closed field, in dialog units.
constexpr int kDropListFieldDlu = 13;
