// The job threads: every step runs on the main thread, one at a time, until a
// step ends the job; a job's end never waits for its thread, and the program's
// end releases a thread that waits for a step.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "JobThread.h"

namespace {

using namespace elv;

// Runs the message loop until cond holds (bounded, so a fault fails instead of hanging).
bool PumpUntil(const std::function<bool()> &cond)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

TEST(JobThread, StepsRunOnTheMainThreadUntilAStepEndsTheJob)
{
    int steps = 0;
    bool allOnMain = true;
    JobDone = 0;
    StartJobThread(JobClass::ReadZvn, [&] {
        allOnMain = allOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        if (++steps == 5)
            JobDone = 1;
        else
            JobDone = 0;
    });
    ASSERT_TRUE(PumpUntil([] { return !JobThreadRunning(); }));
    EXPECT_EQ(steps, 5);
    EXPECT_TRUE(allOnMain);
}

TEST(JobThread, AJobStartedFromInsideTheLastStepOfAnotherRunsOnItsOwnThread)
{
    // The end of one job can run a message pump (the base-file save) in which a
    // client starts the next job of the same class: that start must not wait for
    // the thread that is blocked in the call now running.
    int second = 0;
    JobDone = 0;
    StartJobThread(JobClass::ReadZvn, [&] {
        JobDone = 1;
        StartJobThread(JobClass::ReadZvn, [&] {
            JobDone = ++second == 3 ? 1 : 0;
        });
        JobDone = 0; // as a control-tape job's start does
    });
    ASSERT_TRUE(PumpUntil([&] { return second == 3 && !JobThreadRunning(); }));
    EXPECT_EQ(second, 3);
}

TEST(JobThread, TheProgramsEndReleasesAThreadWaitingForItsStep)
{
    int steps = 0;
    JobDone = 0;
    StartJobThread(JobClass::WriteZvn, [&] { ++steps; });
    ASSERT_TRUE(PumpUntil([&] { return steps >= 3; }));
    AbandonJobThreads();
    EXPECT_FALSE(JobThreadRunning());
    const int after = steps;
    QCoreApplication::processEvents();
    EXPECT_EQ(steps, after);
}

} // namespace
