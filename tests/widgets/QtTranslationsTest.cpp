// Run with LANG=fr_FR.UTF-8: Qt's own dialogs speak the desktop's language, or the program's where it
// says so.

#include "widgets/QtTranslations.h"

#include "common/Translation.h"
#include "sign/editor/EditParamsDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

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

// Runs first: the test below leaves the desktop's translations installed.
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

TEST(QtTranslations, TheEditorsOpenDialogSpeaksTheDesktopsLanguage)
{
    ASSERT_TRUE(QLocale::system().name().startsWith("fr")) << QLocale::system().name().toStdString();
    ASSERT_TRUE(widgets::installQtTranslations(*qApp));

    // The editor's interface stays English (its own language choice); Qt's dialog follows the desktop.
    translation::Dispatcher dispatcher;
    TdlgEditParams dlg(dispatcher, "/tmp", nullptr);
    QStringList buttons;
    QStringList labels;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!fd)
            return;
        for (QPushButton* b : fd->findChildren<QDialogButtonBox*>().value(0)->findChildren<QPushButton*>())
            buttons << b->text();
        for (QLabel* l : fd->findChildren<QLabel*>())
            labels << l->text();
        fd->reject();
    });
    probe.start();
    dlg.findChild<QPushButton*>("btnOpen")->click();
    probe.stop();

    EXPECT_TRUE(buttons.contains("&Ouvrir")) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains("Annuler")) << buttons.join('|').toStdString();
    EXPECT_FALSE(buttons.contains("Cancel"));
    EXPECT_TRUE(labels.contains("&Nom de fichier :")) << labels.join('|').toStdString();
}

} // namespace
