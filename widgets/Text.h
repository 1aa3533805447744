#pragma once
// Texts in widgets: conversions, captions and labels that never read markup.

#include "common/QtText.h"

#include <QString>

class QLabel;
class QWidget;

namespace widgets {

// A caption as a label shows it: "&&" stands for one "&", a single "&" marks a mnemonic and is dropped.
QString displayedCaption(const QString& caption);

// A label that shows its text as plain text, whatever it holds.
QLabel* plainLabel(QWidget* parent);
// The same, with selectable text: for values the user may want to copy.
QLabel* plainValueLabel(QWidget* parent);

// A tooltip that shows text as it stands: Qt reads a tooltip that looks like markup as rich text.
QString plainToolTip(const QString& text);
// The same, word-wrapped (a word too long for a line is broken too), so the tooltip stays narrow.
QString wrappedToolTip(const QString& text);

} // namespace widgets
