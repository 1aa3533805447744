// Run with LANG=fr_FR.UTF-8: Qt's own dialogs speak the desktop's language.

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
