/*
 * Turns SIGTERM and SIGINT into a Qt Quit signal through a pipe. The handler writes the signal
 * number as one byte to the non-blocking write end; a QSocketNotifier on the read end calls Read
 * from the event loop, which drains the pipe and emits Quit. The pipe lives in a file-scope array,
 * so only one object may exist at a time. The constructor makes the pipe, Install swaps in the
 * handlers and keeps the earliest previous ones, and the destructor restores those and closes the
 * pipe.
 */
#include "workstation/ui/QuitOnSignal.h"

#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace velomet {

namespace {

// Both ends at -1 mean no object exists; the constructor tests the read end for this.
int gPipe[2] = {-1, -1};

extern "C" void WriteSignalToPipe(int signalNumber)
{
    // write may change errno while the interrupted code depends on it, so errno is saved and
    // restored around the call.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1); // a full pipe already holds a request
    errno = saved;
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent)
{
    if (gPipe[0] >= 0)
        throw std::logic_error("QuitOnSignal: one object at a time");
    // O_NONBLOCK stops the handler from blocking on a full pipe and lets Read stop at an empty
    // one; O_CLOEXEC keeps both ends out of executed child programs.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        throw std::runtime_error(std::string("Cannot create the signal pipe: ") + std::strerror(errno));
    }
    FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Read(); });
}

QuitOnSignal::~QuitOnSignal()
{
    // Undoes the message-box suppression that Read turned on.
    if (FRequested)
        widgets::setStopRequested(false);
    if (FInstalled) {
        ::sigaction(SIGTERM, &FPreviousTerm, nullptr);
        ::sigaction(SIGINT, &FPreviousInt, nullptr);
    }
    delete FNotifier;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void QuitOnSignal::Install()
{
    struct sigaction action {};
    action.sa_handler = WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupts instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    struct sigaction previousTerm {};
    struct sigaction previousInt {};
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
    // A second Install keeps the handlers recorded by the first, so the destructor restores the
    // originals rather than this object's own handler.
    if (!FInstalled) {
        FPreviousTerm = previousTerm;
        FPreviousInt = previousInt;
        FInstalled = true;
    }
}

void QuitOnSignal::Read()
{
    unsigned char bytes[16];
    int last = 0;
    // Reads until the pipe is empty; several signals since the last read collapse into one Quit
    // carrying the last number, e.g. bytes 2 then 15 give 15.
    for (ssize_t n; (n = ::read(gPipe[0], bytes, sizeof bytes)) > 0;)
        last = bytes[n - 1];
    // A last byte of 0 means nothing was read, so no request is raised.
    if (last == 0)
        return;
    FRequested = true;
    widgets::setStopRequested(true); // the boxes that the ending work would show go to the log
    emit Quit(last);
}

void QuitOnSignal::EndProgram(QWidget* mainWindow)
{
    // Open dialogs go first, then the main window, which waits for a running import.
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == mainWindow || !modal->close())
            break;
    }
    if (mainWindow)
        mainWindow->close();
    else
        QCoreApplication::exit(0);
}

} // namespace velomet
