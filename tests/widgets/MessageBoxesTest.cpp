/*
 * Tests the message-box helpers and the exception guard by swapping in a handler that records each
 * box instead of showing it. The fixture installs this recorder when it is constructed and puts
 * the earlier handler back when it is destroyed, so each test sees only its own boxes. A two-entry
 * translation table and a dispatcher supply the button text, so a test can change language between
 * calls and check which word the next box carries.
 */
#include "widgets/Guard.h"
#include "widgets/MessageBoxes.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Each entry gives a key, its English text and its French text; the tests expect "OK" in English
// and "Ok" in French.
constexpr translation::Entry kButtons[] = {
    {translation::msgdlg::OK, "OK", "Ok"},
    {translation::msgdlg::Error, "Error", "Erreur"},
};
constexpr translation::Table kTable{kButtons};

struct Box {
    widgets::MessageKind kind;
    QString caption;
    QString text;
    QString ok;
};

class MessageBoxes : public ::testing::Test {
protected:
    MessageBoxes()
    {
        // The handler returned here is kept so the destructor can restore it once the test ends.
        previous_ = widgets::setMessageBoxHandler(
            [this](QWidget*, widgets::MessageKind kind, const QString& caption, const QString& text, const QString& ok) {
                boxes.push_back({kind, caption, text, ok});
            });
    }
    ~MessageBoxes() override { widgets::setMessageBoxHandler(previous_); }

    translation::Dispatcher dispatcher;
    widgets::MessageTexts texts{&kTable, &dispatcher};
    std::vector<Box> boxes;

private:
    widgets::MessageBoxHandler previous_;
};

TEST_F(MessageBoxes, OwnMessagesAndErrorsCarryTheProgramsNameAndOneButtonInTheLanguage)
{
    widgets::ShowMessage(nullptr, texts, "done");
    // Switching language between the two calls shows that the button text is read when each box is
    // shown, not when texts was built.
    dispatcher.setLanguage(translation::French);
    widgets::ShowError(nullptr, texts, "échec");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, widgets::MessageKind::Message);
    EXPECT_EQ(boxes[0].caption, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(boxes[0].text, "done");
    EXPECT_EQ(boxes[0].ok, "OK");
    EXPECT_EQ(boxes[1].kind, widgets::MessageKind::Error);
    EXPECT_EQ(boxes[1].caption, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(boxes[1].text, "échec");
    EXPECT_EQ(boxes[1].ok, "Ok");

    // Without a table the button is the English one.
    widgets::ShowMessage(nullptr, {}, "plain");
    EXPECT_EQ(boxes.back().ok, "OK");
}

TEST_F(MessageBoxes, TheGuardShowsTheErrorAndSkipsTheRestOfTheHandler)
{
    bool rest = false;
    widgets::guarded(nullptr, texts, [&] {
        throw std::runtime_error("database locked");
        // Never reached: the throw above ends the handler, and the test checks that rest stays
        // false.
        rest = true;
    });
    EXPECT_FALSE(rest);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, widgets::MessageKind::Error);
    EXPECT_EQ(boxes[0].text, "database locked");

    // A thrown value that is not a standard exception still yields one error box, with a fixed
    // text.
    widgets::guarded(nullptr, texts, [] { throw 42; });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Unknown error");

    // A handler that ends normally shows nothing.
    widgets::guarded(nullptr, texts, [&] { rest = true; });
    EXPECT_TRUE(rest);
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(MessageBoxes, AFailingBoxDoesNotLeaveTheGuard)
{
    // This replacement is undone by the fixture's destructor, because previous_ holds the handler
    // saved at construction.
    widgets::setMessageBoxHandler([](QWidget*, widgets::MessageKind, const QString&, const QString&, const QString&) {
        throw std::runtime_error("no box");
    });
    // The guard catches the first error, and then showing its box throws again; nothing may escape
    // the guard.
    EXPECT_NO_THROW(widgets::guarded(nullptr, texts, [] { throw std::runtime_error("first"); }));
}

} // namespace
