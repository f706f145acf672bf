#pragma once
// The automation jobs' threads. A job thread holds no data: it has the main
// thread run the job's step, one blocking call at a time, until a step ends the
// job. Every step therefore runs on the main thread between two message pumps,
// like any other handler of the window.
#include <QThread>
#include <atomic>
#include <functional>

namespace elv {

// Set 1 by every end routine, 0 by every successful step and by a job's start.
// Written on the main thread; the job thread reads it after each call returns.
extern std::atomic<int> JobDone;
// The product-table row the running job handles next (a page number for page jobs).
extern int JobGridRow;
// Block, number of sales and next sale of the control-tape job.
extern int KLSlotNo, KLSaleCount, KLSaleNo;

// One thread variable per job class.
enum class JobClass { WriteZvn, ReadZvn, ReadUchetZvn, ClearUchetZvn, ReadKL, Count };

class TJobThread : public QThread {
    Q_OBJECT
public:
    TJobThread(JobClass cls, std::function<void()> step);
    JobClass Class() const { return class_; }

protected:
    void run() override;

private:
    JobClass class_;
    std::function<void()> step_;
    int job_;           // the start this thread belongs to
    bool ended_ = false; // written on the main thread inside the call, read after it
    friend void StartJobThread(JobClass, std::function<void()>);
};

// Starts the job's thread running; a thread of the same class that has ended is
// released first. Raises ElvError when the thread cannot be started.
void StartJobThread(JobClass cls, std::function<void()> step);
// Whether a job thread is still running.
bool JobThreadRunning();
// The program ends: a running job is abandoned after its current step and its
// thread is waited for; nothing more is saved for it. Main thread only.
void AbandonJobThreads();

} // namespace elv
