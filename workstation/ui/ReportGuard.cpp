/*
 * Shows the exception currently in flight in an error box whose caption and button text come from
 * the language table, with English words when an entry is empty. A replaceable handler, held in a
 * function-local static, draws the box; with no handler set, a plain modal QMessageBox is used.
 */
#include "workstation/ui/ReportGuard.h"

#include "common/Translation.h"
#include "workstation/store/MainData.h"

#include <QMessageBox>
#include <QPushButton>

#include <exception>

namespace reportui {

namespace {

ErrorBoxHandler& handlerSlot()
{
    // The function-local static is built on first use, so setting a handler before showException
    // is ever called works.
    static ErrorBoxHandler handler;
    return handler;
}

void standardBox(QWidget* parent, const QString& caption, const QString& text, const QString& okText)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::NoButton, parent);
    // Plain text, so any markup in an exception message is shown as written.
    box.setTextFormat(Qt::PlainText);
    box.addButton(okText, QMessageBox::AcceptRole);
    box.exec();
}

QString tableText(std::string_view key, int language)
{
    return QString::fromStdString(TdmMain::siLangMain.text(key, language));
}

} // namespace

ErrorBoxHandler setErrorBoxHandler(ErrorBoxHandler handler)
{
    // The old handler is moved out first so the caller can put it back later; an empty handler
    // makes showException use standardBox.
    ErrorBoxHandler old = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return old;
}

void showException(QWidget* parent, int language) noexcept
{
    try {
        QString text;
        try {
            // Rethrowing the current exception recovers its type; this needs an active exception,
            // so the function must be called from a catch block.
            throw;
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            text = QStringLiteral("Unknown error");
        }
        QString caption = tableText(translation::msgdlg::Error, language);
        // An empty table entry falls back to the English word.
        if (caption.isEmpty())
            caption = QStringLiteral("Error");
        QString okText = tableText(translation::msgdlg::OK, language);
        if (okText.isEmpty())
            okText = QStringLiteral("OK");
        if (const ErrorBoxHandler& handler = handlerSlot())
            handler(parent, caption, text, okText);
        else
            standardBox(parent, caption, text, okText);
    } catch (...) {
        // Nothing is left to tell the user with.
    }
}

} // namespace reportui
