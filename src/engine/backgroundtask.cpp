/*
 * Runs the work on a QThread made by start() and queues done back to this object's thread; the
 * destructor raises the cancel flag and joins that thread before deleting it.
 */
#include "backgroundtask.h"

#include <QThread>

BackgroundTask::BackgroundTask(std::function<void(const std::atomic_bool &)> work, std::function<void()> done,
                               QObject *parent)
    : QObject(parent)
    , m_work(std::move(work))
    , m_done(std::move(done))
{
}

BackgroundTask::~BackgroundTask()
{
    if (!m_thread)
        return;
    m_cancel = true;
    m_thread->wait();
    delete m_thread;
}

void BackgroundTask::start()
{
    // A second start() is ignored, so the work runs at most once per task.
    if (m_thread)
        return;
    m_thread = QThread::create([this] {
        m_work(m_cancel);
        // Queued to this object: dropped unseen if it is destroyed first.
        QMetaObject::invokeMethod(this, [this] { m_done(); }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("helper run"));
    m_thread->start();
}
