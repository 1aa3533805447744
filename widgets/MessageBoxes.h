#pragma once
// The programs' message boxes: their own messages and the application's default error handler.
// Both are modal boxes with one OK button and the application's name as caption; an error box
// carries the error icon, a message none. The OK button's text follows the interface language
// through the program's table of standard dialog texts. How a box is shown can be replaced, so
// that tests record the boxes instead of blocking on them. After a stop request no box is shown.

#include "common/Translation.h"

#include <QString>

#include <functional>

class QWidget;

namespace widgets {

enum class MessageKind {
    Message, // a message of the program's own
    Error,   // an error that reached the default error handler
};

// Where the texts of the standard dialog buttons come from: a table holding the keys of
// translation::msgdlg and the dispatcher whose language it follows. Either may be null: the
// English "OK" is used then.
struct MessageTexts {
    const translation::Table* table = nullptr;
    const translation::Dispatcher* dispatcher = nullptr;

    QString okText() const;
};

// Shows one box: caption, text (plain text) and the text of its OK button.
using MessageBoxHandler = std::function<void(QWidget* parent, MessageKind kind, const QString& caption,
                                             const QString& text, const QString& okText)>;

// Replaces how boxes are shown and returns the handler in place before; an empty handler restores
// the standard modal box.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// Once the program has been asked to stop (a signal), nobody is there to answer a box: a box is
// then not shown, its caption and text go to the standard error stream, and the call returns at
// once. The request holds until it is withdrawn (the end of the object that set it).
void setStopRequested(bool requested);
bool stopRequested();

// A message of the program's own.
void ShowMessage(QWidget* parent, const MessageTexts& texts, const QString& text);
// An error box with the given text.
void ShowError(QWidget* parent, const MessageTexts& texts, const QString& text);
// The default error handler: the message of the exception in flight (call from a catch block).
void ShowException(QWidget* parent, const MessageTexts& texts);

} // namespace widgets
