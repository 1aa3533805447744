#pragma once
// Message boxes, the exception guard at the edge of every handler, the wait cursor and text
// conversion of the workstation's windows. How a box is shown can be replaced, so that tests record
// the boxes instead of blocking on them.

#include <QString>

#include <functional>
#include <string_view>

class QWidget;
class TdmMain;

namespace frame {

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

enum class MessageKind {
    Information, // a message of the program's own
    Error,       // an error that reached the default handler
};

// Shows one box: caption, text (plain text) and the text of its OK button.
using MessageBoxHandler = std::function<void(QWidget* parent, MessageKind kind, const QString& caption,
                                             const QString& text, const QString& okText)>;

// Replaces how boxes are shown and returns the handler in place before; an empty handler restores
// the standard modal box.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// A box with one OK button; caption and button in the active language of dm.
void ShowMessage(QWidget* parent, const TdmMain& dm, MessageKind kind, const QString& text);

// The default error handler: the message of the exception in flight (call from a catch block).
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

// The busy cursor while it exists.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace frame
