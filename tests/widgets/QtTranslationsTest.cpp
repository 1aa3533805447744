// Run with LANG=fr_FR.UTF-8: Qt's own dialogs speak the program's language, not the desktop's.

#include "widgets/QtTranslations.h"

#include "common/Translation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The buttons of a new save dialog.
QStringList saveDialogButtons()
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList buttons;
    for (QPushButton* b : dialog.findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
        buttons << b->text();
    return buttons;
}

TEST(QtTranslations, QtsTextsFollowTheProgramsLanguageNotTheDesktops)
{
    ASSERT_TRUE(QLocale::system().name().startsWith("fr")) << QLocale::system().name().toStdString();
    translation::Dispatcher dispatcher;
    struct Step {
        int language;
        const char* save;
        const char* cancel;
    };
    {
        widgets::QtLanguage qtLanguage(dispatcher);
        for (const Step& step : {Step{translation::English, "&Save", "Cancel"},
                                 Step{translation::French, "&Enregistrer", "Annuler"},
                                 Step{translation::English, "&Save", "Cancel"}}) {
            SCOPED_TRACE(step.language);
            dispatcher.setLanguage(step.language);
            const QStringList buttons = saveDialogButtons();
            EXPECT_TRUE(buttons.contains(step.save)) << buttons.join('|').toStdString();
            EXPECT_TRUE(buttons.contains(step.cancel)) << buttons.join('|').toStdString();
        }
        dispatcher.setLanguage(translation::French);
    }
    // Gone with its object, whatever language was active.
    EXPECT_TRUE(saveDialogButtons().contains("Cancel"));
    // Made while French is active: French at once.
    widgets::QtLanguage qtLanguage(dispatcher);
    EXPECT_TRUE(saveDialogButtons().contains("Annuler"));
}

} // namespace
