/*
 * Shows the workstation's message boxes, with caption and OK text taken from TdmMain's message
 * texts in its active language. A replaceable handler in one function-local static receives every
 * box. When it is empty, a modal QMessageBox with plain text is shown instead. ShowException
 * rethrows the exception in flight to read its message, so it works only inside a catch block.
 * WaitCursor sets the busy cursor for its lifetime.
 */
#include "workstation/ui/FrameSupport.h"

#include "workstation/store/MainData.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>

#include <utility>

namespace frame {

namespace {

void standardBox(QWidget* parent, MessageKind kind, const QString& caption, const QString& text,
                 const QString& okText)
{
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information, caption, text,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // The button is relabelled so it uses the program's own language for OK.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(okText);
    box.exec();
}

MessageBoxHandler& currentHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    // std::exchange stores the new handler and returns the old one in one step.
    return std::exchange(currentHandler(), std::move(handler));
}

void ShowMessage(QWidget* parent, const TdmMain& dm, MessageKind kind, const QString& text)
{
    namespace msgdlg = translation::msgdlg;
    const QString caption = qs(dm.MessageText(kind == MessageKind::Error ? msgdlg::Error : msgdlg::Information));
    const QString okText = qs(dm.MessageText(msgdlg::OK));
    if (const MessageBoxHandler& handler = currentHandler())
        handler(parent, kind, caption, text, okText);
    else
        standardBox(parent, kind, caption, text, okText);
}

void ShowException(QWidget* parent, const TdmMain& dm)
{
    QString text;
    try {
        throw;
    } catch (const std::exception& e) {
        // what() is decoded with the local 8-bit encoding.
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    ShowMessage(parent, dm, MessageKind::Error, text);
}

WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

// restoreOverrideCursor removes one level of the override stack, so nested WaitCursors unwind in
// order.
WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

} // namespace frame
