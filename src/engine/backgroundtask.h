#pragma once

#include <QObject>

#include <atomic>
#include <functional>

class QThread;

// Work that may block for seconds (helper runs against a camera that hangs)
// done on a thread of its own, so that the GUI thread keeps drawing. `done`
// runs afterwards on the owner's thread, unless the task was destroyed first.
class BackgroundTask : public QObject {
    Q_OBJECT

public:
    // `work` is given a flag that turns true when the task is destroyed; it
    // should pass it to runProcessCancellable().
    BackgroundTask(std::function<void(const std::atomic_bool &cancel)> work, std::function<void()> done,
                   QObject *parent = nullptr);
    // Cancels the work and waits for its thread, which the runner lets go
    // within about a second even for a helper that does not die.
    ~BackgroundTask() override;
    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    void start();

private:
    std::function<void(const std::atomic_bool &)> m_work;
    std::function<void()> m_done;
    std::atomic_bool m_cancel{false};
    QThread *m_thread = nullptr;
};
