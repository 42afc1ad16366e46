#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace kestro {

// SIGTERM, SIGINT and SIGHUP end Kestro the way the menu's Quit does, so that what it holds in
// the desktop (its compositor script, its keys, the compositor's options) is given back by the
// one teardown. The handler only writes the signal's number to a pipe, which is all that is safe
// in a signal handler; the main loop reads it and calls `quit` with the number. One instance at
// a time; the default actions come back when it goes.
class QuitSignals : public QObject {
public:
    explicit QuitSignals(std::function<void(int)> quit);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the pipe or the handlers could not be set up (the signals then end Kestro at
    // once, as without this).
    bool installed() const { return notifier_ != nullptr; }

private:
    void readSignals();

    std::function<void(int)> quit_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kestro
