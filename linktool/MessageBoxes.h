#pragma once
// The transfer tool's message boxes: the program's own messages (one OK button) and the
// application's default error handler, which shows an error's own message. How a box is shown can
// be replaced, so that tests record the boxes instead of blocking on them.

#include <QString>

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace wavecart {

class TdmMain;

enum class MessageKind {
    Information, // a message of the program's own
    Error,       // an error that reached the default handler
};

// Shows one box: caption, text (plain text) and the text of its OK button.
using MessageBoxHandler = std::function<void(QWidget* parent, MessageKind kind, const QString& caption,
                                             const QString& text, const QString& okText)>;

// Replaces how boxes are shown and returns the handler in place before; an empty handler restores
// the standard modal box.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// A box with one OK button; caption and button in the active language of dm.
void ShowMessage(QWidget* parent, const TdmMain& dm, MessageKind kind, const QString& text);

// The default error handler: the message of the exception in flight (call from a catch block) in an
// error box.
void ShowException(QWidget* parent, const TdmMain& dm);

// Runs one event handler; an exception that leaves it is shown by the default error handler and the
// handler's remaining steps are skipped. Nothing escapes into the event loop.
template <class F> void guarded(QWidget* parent, const TdmMain& dm, F&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        try {
            ShowException(parent, dm);
        } catch (...) {
            // Nothing is left to tell the user with.
        }
    }
}

} // namespace wavecart
