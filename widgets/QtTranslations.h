#pragma once
// Qt's own texts (file dialogs, standard buttons, context menus) in the desktop's language.

#include <QLocale>

class QCoreApplication;

namespace widgets {

// Loads Qt's own translations for the locale into the application; true when one was found. A
// locale Qt has no translation for leaves Qt's texts as they are.
bool installQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());

} // namespace widgets
