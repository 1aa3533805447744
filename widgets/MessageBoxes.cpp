/*
 * Every box goes through show. After a stop request, the caption and text are written to the
 * standard error stream as one UTF-8 line and nothing is shown. Otherwise the OK text is looked
 * up, and the box goes to the installed handler or, when none is set, to a modal QMessageBox. The
 * handler and the stop flag are function-local statics, so each is one value for the whole
 * process. ShowException rethrows the exception in flight, so it must run inside a catch block.
 */
#include "widgets/MessageBoxes.h"

#include "common/QtText.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>
#include <utility>

namespace widgets {

namespace {

void standardBox(QWidget* parent, MessageKind kind, const QString& caption, const QString& text,
                 const QString& okText)
{
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Ok, parent);
    // Plain text, so markup in a message shows as written.
    box.setTextFormat(Qt::PlainText);
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(okText);
    box.exec();
}

MessageBoxHandler& currentHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

bool& stopFlag()
{
    static bool stopped = false;
    return stopped;
}

void show(QWidget* parent, const MessageTexts& texts, MessageKind kind, const QString& text)
{
    const QString caption = QGuiApplication::applicationDisplayName();
    if (stopFlag()) {
        const QByteArray line = (caption + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
    const QString okText = texts.okText();
    if (const MessageBoxHandler& handler = currentHandler())
        handler(parent, kind, caption, text, okText);
    else
        standardBox(parent, kind, caption, text, okText);
}

} // namespace

QString MessageTexts::okText() const
{
    if (table && dispatcher) {
        const std::string t = table->text(translation::msgdlg::OK, dispatcher->language());
        // An empty translation falls back to the English "OK".
        if (!t.empty())
            return qs(t);
    }
    return QStringLiteral("OK");
}

void setStopRequested(bool requested) { stopFlag() = requested; }

bool stopRequested() { return stopFlag(); }

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    // Returns the handler in place before, so a test can put it back.
    return std::exchange(currentHandler(), std::move(handler));
}

void ShowMessage(QWidget* parent, const MessageTexts& texts, const QString& text)
{
    show(parent, texts, MessageKind::Message, text);
}

void ShowError(QWidget* parent, const MessageTexts& texts, const QString& text)
{
    show(parent, texts, MessageKind::Error, text);
}

void ShowException(QWidget* parent, const MessageTexts& texts)
{
    QString text;
    try {
        // Rethrowing lets a std::exception give its what() text; any other exception gets a fixed
        // text. With no exception in flight, this calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    ShowError(parent, texts, text);
}

} // namespace widgets
