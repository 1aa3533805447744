#pragma once
// Qt's own texts (file dialogs, print dialogs, standard buttons, context menus) in a given language.

#include "common/Translation.h"

#include <QLocale>

#include <memory>

class QTranslator;

namespace widgets {

// Qt's own texts in the program's interface language, following the language dispatcher from
// creation to destruction: French texts while French is active, Qt's own English otherwise,
// whatever the desktop's locale. Removes its translations when destroyed.
class QtLanguage {
public:
    explicit QtLanguage(translation::Dispatcher& dispatcher);
    ~QtLanguage();
    QtLanguage(const QtLanguage&) = delete;
    QtLanguage& operator=(const QtLanguage&) = delete;

private:
    void Use(int language);

    std::unique_ptr<QTranslator> FTranslator; // installed while it holds a translation
    translation::Subscription FSubscription;
};

} // namespace widgets
