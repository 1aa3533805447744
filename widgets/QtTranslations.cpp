/*
 * Installs Qt's own French "qtbase" translation from Qt's translations folder while the
 * dispatcher's language is French, and leaves Qt's built-in English otherwise. The constructor
 * applies the current language first, then subscribes, so each later change reruns Use; the
 * destructor removes whatever is still installed.
 */
#include "widgets/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace widgets {

namespace {

bool loadQtTranslation(QTranslator& translator, const QLocale& locale)
{
    return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace

QtLanguage::QtLanguage(translation::Dispatcher& dispatcher)
{
    Use(dispatcher.language());
    FSubscription = dispatcher.subscribe([this](int language) { Use(language); });
}

QtLanguage::~QtLanguage()
{
    if (FTranslator)
        QCoreApplication::removeTranslator(FTranslator.get());
}

void QtLanguage::Use(int language)
{
    // The previous translator is always removed first, so any switch away from French falls back
    // to English.
    if (FTranslator) {
        QCoreApplication::removeTranslator(FTranslator.get());
        FTranslator.reset();
    }
    if (language != translation::French)
        return; // Qt's texts are English as built
    auto translator = std::make_unique<QTranslator>();
    // If no qtbase file loads, nothing is installed and FTranslator stays empty.
    if (!loadQtTranslation(*translator, QLocale(QLocale::French, QLocale::France)))
        return;
    QCoreApplication::installTranslator(translator.get());
    FTranslator = std::move(translator);
}

} // namespace widgets
