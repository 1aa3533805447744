#pragma once
// The exception guard of the map, geocoding and marker handlers: an exception never leaves a Qt
// slot, signal handler or timer; its message is shown in an error box instead, as the
// application's default error handling does.

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <exception>
#include <utility>

namespace mapguard {

inline void ShowError(QWidget* parent, const QString& message) noexcept
{
    try {
        QMessageBox::critical(parent, QStringLiteral("Error"), message);
    } catch (...) {
    }
}

template <class F>
void Guarded(QWidget* parent, F&& body) noexcept
{
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        ShowError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(parent, QStringLiteral("Unknown error"));
    }
}

} // namespace mapguard
