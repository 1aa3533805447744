#pragma once
// The edge of the Report tab's event handlers: an exception that leaves a handler is shown in the
// application's error box with its own message, and nothing escapes into the event loop. How the
// box is shown can be replaced, so that tests record the messages instead of blocking on them.

#include <QString>

#include <functional>

class QWidget;

namespace reportui {

// Shows one error box: caption, plain text, the text of its OK button.
using ErrorBoxHandler =
    std::function<void(QWidget* parent, const QString& caption, const QString& text, const QString& okText)>;

// Replaces how error boxes are shown and returns the handler in place before; an empty handler
// restores the standard modal box.
ErrorBoxHandler setErrorBoxHandler(ErrorBoxHandler handler);

// The message of the exception in flight (call from a catch block) in an error box whose caption
// and button are in `language`.
void showException(QWidget* parent, int language) noexcept;

// Runs one handler; an exception that leaves it is shown and the handler's remaining steps skipped.
template <class F> void guarded(QWidget* parent, int language, F&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        showException(parent, language);
    }
}

} // namespace reportui
