#pragma once
// The edge of every event handler: an exception that leaves the handler is shown by the default
// error handler and the handler's remaining steps are skipped. Nothing escapes into the event loop.

#include "widgets/MessageBoxes.h"

namespace widgets {

template <class F> void guarded(QWidget* parent, const MessageTexts& texts, F&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        try {
            ShowException(parent, texts);
        } catch (...) {
            // Nothing is left to tell the user with.
        }
    }
}

} // namespace widgets
