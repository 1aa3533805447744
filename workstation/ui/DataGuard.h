#pragma once
// The error box and exception guard of the Data tab and the printed report, kept in one place until
// the shared window helpers take their place: an exception that leaves a handler is shown in an error
// box with its own message, and the handler's remaining steps are skipped. Tests replace how the box
// is shown.

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace dataui {

using ErrorBoxHandler = std::function<void(QWidget* parent, const QString& text)>;

// Replaces how error boxes are shown and returns the handler in place before; an empty handler
// restores the standard modal box.
ErrorBoxHandler setErrorBoxHandler(ErrorBoxHandler handler);

void ShowErrorBox(QWidget* parent, const QString& text);

// Shows the message of the exception in flight (call from a catch block).
void ShowException(QWidget* parent);

template <class F> void guarded(QWidget* parent, F&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        try {
            ShowException(parent);
        } catch (...) {
            // Nothing is left to tell the user with.
        }
    }
}

// The busy cursor for the length of a scope.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace dataui
