#pragma once
// Calendars in the program's interface language: month and day names and the first day of the week
// follow the language dispatcher, whatever the desktop's locale.

#include "common/Translation.h"

#include <QLocale>

class QDateEdit;

namespace widgets {

// The locale of an interface language: the desktop's where it speaks that language, so its region's
// first day of the week stays; else the language's own (French of France, English of the United States).
QLocale interfaceLocale(int language, const QLocale& desktop = QLocale());

// The date edit's pop-up calendar follows the dispatcher's language from now until the edit goes.
void followInterfaceLanguage(QDateEdit& edit, translation::Dispatcher& dispatcher);

} // namespace widgets
