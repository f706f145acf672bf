#include "JobThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <array>

#include "Errors.h"

namespace elv {

std::atomic<int> JobDone{0};
int JobGridRow = 0;
int KLSlotNo = 0, KLSaleCount = 0, KLSaleNo = 0;

namespace {

// Lives on the main thread; the steps are queued to it.
QObject *StepTarget()
{
    static QObject *target = [] {
        auto *o = new QObject(QCoreApplication::instance());
        o->setObjectName("JobSteps");
        return o;
    }();
    return target;
}

std::atomic<bool> Abandoned{false};
// Counts the starts. A job may start inside the last step of the one before (in a
// message pump of its save), and that start clears JobDone again: the earlier
// thread then ends because its job is no longer the running one.
int RunningJob = 0;
// The thread object deletes itself once its thread has ended.
std::array<QPointer<TJobThread>, size_t(JobClass::Count)> Threads;

} // namespace

TJobThread::TJobThread(JobClass cls, std::function<void()> step)
    : class_(cls), step_(std::move(step)), job_(0)
{
    setObjectName("TJobThread");
}

void TJobThread::run()
{
    QObject *target = StepTarget();
    do {
        if (Abandoned)
            return;
        // Blocks until the main thread has run the step; a step that throws is the
        // step's own business (it ends its job), so nothing escapes into this thread.
        QMetaObject::invokeMethod(
            target,
            [this] {
                step_();
                ended_ = JobDone.load() == 1 || RunningJob != job_;
            },
            Qt::BlockingQueuedConnection);
    } while (!ended_ && !Abandoned);
}

void StartJobThread(JobClass cls, std::function<void()> step)
{
    StepTarget(); // created on the main thread, before any job thread asks for it
    Abandoned = false;
    // A thread of an earlier job may still be returning from its last call: it is
    // never waited for here, since this start can itself run inside that call.
    auto *thread = new TJobThread(cls, std::move(step));
    thread->job_ = ++RunningJob;
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::NormalPriority);
    if (!thread->isRunning() && !thread->isFinished()) {
        delete thread;
        throw ElvError(QStringLiteral("Не удалось создать поток задания"));
    }
    Threads[size_t(cls)] = thread;
}

bool JobThreadRunning()
{
    for (const auto &t : Threads)
        if (t && t->isRunning())
            return true;
    return false;
}

void AbandonJobThreads()
{
    Abandoned = true;
    QElapsedTimer waited;
    waited.start();
    for (auto &t : Threads) {
        // A thread blocked in its call waits for an event the main thread will not
        // run any more: removing that event releases it. A step still on the main
        // thread's stack cannot be released; after a while the thread is left to
        // the process's end.
        while (t && !t->wait(10) && waited.elapsed() < 2000)
            QCoreApplication::removePostedEvents(StepTarget(), QEvent::MetaCall);
        if (t && t->isFinished())
            delete t.data();
    }
}

} // namespace elv
