// Every window of both programs readable at the screen's dpi (96, 120 or 144, where the window system does
// not scale the windows: the texts grow and the windows' design sizes with them), in English and French:
// Wavecart's main window with the longest status values, the parameter editor of both programs with the
// spy hours and the alternate schedule shown, the import's progress window, the About box and the map
// service's dialog (English only: it has no translation). Every visible text is whole and no two controls
// overlap.

#include "tests/common/ReadableWindow.h"
#include "tests/wavecart_ui/WavecartTestSupport.h"

#include "common/AppEnvironment.h"
#include "linktool/FormWidgets.h"
#include "sign/editor/EditParamsDlg.h"
#include "workstation/ui/AboutForm.h"
#include "workstation/ui/EditMapAPI.h"
#include "workstation/ui/ProgressForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>

#ifndef VELOMET_TEST_SCREEN_DPI
#define VELOMET_TEST_SCREEN_DPI 96
#endif

namespace {

using namespace wavecart_test;

enum class Window { Wavecart, SignEditor, FileEditor, Progress, About, MapApi };

struct Case {
    Window window;
    int language;
    const char* name;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The glow buttons draw their captions themselves.
std::optional<readable::DrawnText> glowCaption(const QWidget& w)
{
    if (auto* b = qobject_cast<const wavecart::GlowButton*>(&w))
        return readable::DrawnText{b->caption(), b->captionRect(), wavecart::GlowButton::CaptionFlags};
    return std::nullopt;
}

// The four hexadecimal digits widest in the label's font: the widest status word.
std::uint16_t widestStatusWord(const QLabel& label)
{
    int widest = 0;
    for (int d = 1; d < 16; ++d)
        if (label.fontMetrics().horizontalAdvance(QString::number(d, 16).toUpper()) >
            label.fontMetrics().horizontalAdvance(QString::number(widest, 16).toUpper()))
            widest = d;
    return static_cast<std::uint16_t>(widest * 0x1111);
}

class AnyDpi : public WindowFixture, public ::testing::WithParamInterface<Case> {
protected:
    void expectReadable(QWidget& window)
    {
        QCoreApplication::processEvents();
        ASSERT_EQ(window.logicalDpiY(), VELOMET_TEST_SCREEN_DPI);
        const QString folder = QStringLiteral(VELOMET_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(window.grab().save(folder + "/" + GetParam().name + ".png"));
        for (const std::string& problem : readable::unreadable(window, glowCaption))
            ADD_FAILURE() << problem;
        ++checked;
    }

    // Runs `check` on the modal dialog the host opens, then closes it.
    void whileModal(const std::function<void(QDialog&)>& check)
    {
        QTimer::singleShot(0, [this, check] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                whileModal(check); // not shown yet
                return;
            }
            check(*dialog);
            dialog->reject();
        });
    }

    // The editor as the host opens it, with the spy hours and the alternate schedule shown.
    void checkEditor(QDialog& dialog)
    {
        dialog.findChild<QAbstractButton*>("rgSpyModeOptions_2")->click();
        auto* alternate = dialog.findChild<QAbstractButton*>("cbEnableAltMsg");
        if (!alternate->isChecked())
            alternate->click();
        expectReadable(dialog);
    }

    translation::Dispatcher dispatcher;
    int checked = 0;
};

TEST_P(AnyDpi, EveryTextIsWholeAndNoControlsOverlap)
{
    const Case& c = GetParam();
    dispatcher.setLanguage(c.language);
    const std::vector<std::string> languageArgument{c.language == translation::French ? "/L:2" : "/L:1"};
    switch (c.window) {
    case Window::Wavecart: {
        // The longest values: a ten-digit version in both rows, the widest status words, a battery of
        // two digits before the decimal separator.
        const auto probe = std::make_unique<QLabel>();
        const std::uint16_t word = widestStatusWord(*probe);
        sign.modify([word](fakesign::State& s) {
            s.Status.EspRevision = 4294967295u;
            s.Status.AtmelStatus.AtmelRevision = 4294967295u;
            s.Status.EspStatus.Status = word;
            s.Status.AtmelStatus.Status = word;
            s.Health.SensorData.adc_vbatt = 12345;
        });
        const auto w = open(languageArgument);
        w->show();
        ASSERT_TRUE(w->APAvailable());
        EXPECT_EQ(w->lbEspVersion->text(), "4294967295");
        EXPECT_EQ(w->lbAtmelVersion->text(), "4294967295");
        EXPECT_EQ(w->lbVBatt->text(), "12.35V");
        expectReadable(*w);
        break;
    }
    case Window::SignEditor: {
        const auto w = open(languageArgument);
        whileModal([this](QDialog& d) { checkEditor(d); });
        w->acnEditParameters->trigger();
        break;
    }
    case Window::FileEditor: {
        whileModal([this](QDialog& d) { checkEditor(d); });
        EditParameterFile(nullptr, dispatcher, home.path().string(),
                          c.language == translation::French ? "Fermer" : "Close");
        break;
    }
    case Window::Progress: {
        velomet::TfrmProgress progress(nullptr, c.language == translation::French ? "Importation" : "Import");
        progress.SetFile("speed05.log", 1000);
        progress.SetPosition(400);
        progress.show();
        expectReadable(progress);
        break;
    }
    case Window::About: {
        velomet::TfrmAbout about(dispatcher, FormatVersionText(65535, 65535, 65535, 65535));
        about.show();
        expectReadable(about);
        break;
    }
    case Window::MapApi: {
        velomet::TfrmEditMapAPI mapApi;
        mapApi.show();
        expectReadable(mapApi);
        break;
    }
    }
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, AnyDpi,
    ::testing::Values(Case{Window::Wavecart, translation::English, "wavecart_en"},
                      Case{Window::Wavecart, translation::French, "wavecart_fr"},
                      Case{Window::SignEditor, translation::English, "sign_editor_en"},
                      Case{Window::SignEditor, translation::French, "sign_editor_fr"},
                      Case{Window::FileEditor, translation::English, "file_editor_en"},
                      Case{Window::FileEditor, translation::French, "file_editor_fr"},
                      Case{Window::Progress, translation::English, "progress_en"},
                      Case{Window::Progress, translation::French, "progress_fr"},
                      Case{Window::About, translation::English, "about_en"},
                      Case{Window::About, translation::French, "about_fr"},
                      Case{Window::MapApi, translation::English, "map_api"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
