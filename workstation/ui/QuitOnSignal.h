#pragma once
// Ends the program cleanly on SIGTERM and SIGINT. The handler only writes the signal's number to a
// pipe; a notifier on the event loop's thread reads it and raises Quit, where the program closes
// its main window as "Exit" does (so the modules are freed and the language is stored). From then
// on no message box is shown (widgets::stopRequested): work that ends after the request, such as
// a running import, logs its report instead of waiting for a click.
//
// The database engine installs handlers of its own for these signals when it starts, which shut the
// engine down and leave the process running: Install() must run after the engine has started, and
// replaces them. One object at a time.

#include <QObject>

#include <csignal>

class QSocketNotifier;
class QWidget;

namespace velomet {

class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    // Creates the pipe and its notifier; the handlers are not installed yet.
    explicit QuitOnSignal(QObject* parent = nullptr);
    // Puts back the handlers that Install() replaced.
    ~QuitOnSignal() override;
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

    void Install();
    // What a stop request does: open dialogs are closed, then the main window, as "Exit" does. Before
    // the main window exists (null), every running event loop is ended as well, so that a start
    // waiting on a message box or an answer goes on at once, and the program ends without showing
    // its window.
    static void EndProgram(QWidget* mainWindow);
    // A signal has been received (and Quit raised).
    bool Requested() const { return FRequested; }

signals:
    void Quit(int signalNumber);

private:
    void Read();

    QSocketNotifier* FNotifier = nullptr;
    bool FInstalled = false;
    bool FRequested = false;
    struct sigaction FPreviousTerm {};
    struct sigaction FPreviousInt {};
};

} // namespace velomet
