/*
 * Shows errors for the Data tab and the printed report in a box. ShowErrorBox passes the parent
 * and text to a replaceable handler kept in one function-local static. When that handler is empty,
 * it opens a modal critical box titled with the application's display name. ShowException rethrows
 * the exception in flight to read its message and then passes it on, so it must be called inside a
 * catch block.
 */
#include "workstation/ui/DataGuard.h"

#include <QApplication>
#include <QMessageBox>

#include <stdexcept>

namespace dataui {

namespace {

ErrorBoxHandler& handler()
{
    // Function-local static, built on first use and shared by setErrorBoxHandler and ShowErrorBox.
    static ErrorBoxHandler h;
    return h;
}

} // namespace

ErrorBoxHandler setErrorBoxHandler(ErrorBoxHandler h)
{
    ErrorBoxHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

void ShowErrorBox(QWidget* parent, const QString& text)
{
    if (handler()) {
        handler()(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowException(QWidget* parent)
{
    QString text;
    try {
        // Rethrows the active exception so it can be sorted by type; a bare throw with no
        // exception in flight ends the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    ShowErrorBox(parent, text);
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

} // namespace dataui
