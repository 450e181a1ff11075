#pragma once
// Makes the controls of a dialog template as children of a dialog.
#include "app/dialog_template.h"
#include "app/dialog_units.h"

#include <QIcon>

#include <QString>

#include <map>
#include <vector>

class QDialog;
class QWidget;

// Sets the dialog's font, caption and client size and creates its controls
// in template order, with the tab order following that order; labels get
// the controls they name as buddies, and every control with a text its
// accessible name. Returns the controls that have an id of their own, by id.
std::map<int, QWidget*> BuildDialog(QDialog& dialog, const CDialogTemplate& tmpl, const QIcon& icon);

// Chains the controls' tab stops in the order of ids given; ids without a
// control are skipped.
void ApplyTabOrder(const std::map<int, QWidget*>& controls, const std::vector<int>& order);

// A control's text as a screen reader should say it: without the
// mnemonic's marks ("(&F)", "&") and a trailing colon.
QString SpokenText(const QString& text);

// The height of a drop list's closed field, in dialog units.
constexpr int kDropListFieldDlu = 13;
