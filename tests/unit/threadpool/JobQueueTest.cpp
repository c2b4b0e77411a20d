// The job queue's wake accounting, step by step and without threads: each step is what a
// worker or AddJob does, and the answer it must get.
#include "threadpool/CJobQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
enum Op {
    kPush,     // AddJob queues count jobs: answer, how many waiting workers to wake
    kClaim,    // a worker looks for work: answer 1 when it goes on without waiting (2 when
               // unclaimed jobs are left after its claim), 0 when it counts as waiting
    kTake,     // a woken or claiming worker takes the front job: answer 1 when there was one
    kLeave,    // a worker leaves: answer 1 when work waits that no thread is on its way to
    kWakeIdle, // a signal without a job: answer 1 when a waiting worker got it
    kDiscard,  // Finalize takes everything queued: answer, how many jobs
};

struct Step {
    Op op;
    int count;
    int answer;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

int Apply(CJobQueue& queue, const Step& step, std::vector<CJobQueue::Jobs>& hands) {
    switch (step.op) {
    case kPush: {
        CJobQueue::Jobs record;
        for (int i = 0; i < step.count; ++i)
            record.push_back(CJobQueue::Job{nullptr, static_cast<U32>(i), 0, nullptr, 0, nullptr});
        LONG wakes = 0;
        {
            CriticalSection::Lock lock(queue.Lock());
            wakes = queue.Push(record);
        }
        queue.Wake(wakes);
        return static_cast<int>(wakes);
    }
    case kClaim: {
        bool moreWaiting = false;
        if (!queue.Claim(moreWaiting))
            return 0;
        return moreWaiting ? 2 : 1;
    }
    case kTake: {
        hands.emplace_back();
        CriticalSection::Lock lock(queue.Lock());
        return queue.Take(hands.back()) ? 1 : 0;
    }
    case kLeave:
        return queue.WorkUnclaimed() ? 1 : 0;
    case kWakeIdle:
        return queue.WakeIdle() ? 1 : 0;
    case kDiscard:
        return static_cast<int>(queue.TakeAll().size());
    }
    return -1;
}

TEST(JobQueue, EachStepGivesTheWakesItMust) {
    const Case cases[] = {
        {"a job for a busy pool wakes nobody; one for a waiting worker wakes it",
         {{kPush, 1, 0},
          {kClaim, 0, 1},
          {kTake, 0, 1},
          {kClaim, 0, 0},
          {kPush, 1, 1},
          {kTake, 0, 1},
          {kClaim, 0, 0}}},
        {"a burst wakes one worker for each that waits, the rest are claimed on the way back",
         {{kClaim, 0, 0},
          {kClaim, 0, 0},
          {kPush, 3, 2},
          {kTake, 0, 1},
          {kTake, 0, 1},
          {kClaim, 0, 1},
          {kTake, 0, 1},
          {kLeave, 0, 0},
          {kClaim, 0, 0},
          {kPush, 1, 1}}},
        {"a job is claimed once: the third worker waits",
         {{kPush, 2, 0},
          {kClaim, 0, 2},
          {kClaim, 0, 1},
          {kClaim, 0, 0},
          {kTake, 0, 1},
          {kTake, 0, 1},
          {kPush, 1, 1},
          {kPush, 1, 0}}},
        {"a wake without a job is spent on an empty queue",
         {{kClaim, 0, 0},
          {kWakeIdle, 0, 1},
          {kWakeIdle, 0, 0},
          {kTake, 0, 0},
          {kClaim, 0, 0},
          {kPush, 1, 1}}},
        {"a worker that leaves while unclaimed work waits tells so",
         {{kPush, 2, 0},
          {kClaim, 0, 2},
          {kTake, 0, 1},
          {kLeave, 0, 1},
          {kClaim, 0, 1},
          {kTake, 0, 1},
          {kLeave, 0, 0}}},
        {"woken workers' jobs are not claimed again",
         {{kClaim, 0, 0}, {kPush, 1, 1}, {kClaim, 0, 0}, {kLeave, 0, 0}, {kPush, 1, 1}}},
        {"the discard starts the accounts afresh",
         {{kClaim, 0, 0},
          {kPush, 2, 1},
          {kDiscard, 0, 2},
          {kPush, 1, 0},
          {kClaim, 0, 1},
          {kDiscard, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJobQueue queue;
        ASSERT_TRUE(queue.Open(&::CreateSemaphoreA, 0));
        std::vector<CJobQueue::Jobs> hands;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(Apply(queue, c.steps[i], hands), c.steps[i].answer) << "step " << i;
        queue.TakeAll();
    }
}

TEST(JobQueue, JobsLeaveInTheOrderTheyCame) {
    CJobQueue queue;
    ASSERT_TRUE(queue.Open(&::CreateSemaphoreA, 0));
    CJobQueue::Jobs record;
    for (U32 i = 0; i < 5; ++i)
        record.push_back(CJobQueue::Job{nullptr, i, 0, nullptr, 0, nullptr});
    queue.Append(record);
    CJobQueue::Jobs hands;
    CriticalSection::Lock lock(queue.Lock());
    while (queue.Take(hands)) {
    }
    std::vector<U32> order;
    for (const CJobQueue::Job& job : hands)
        order.push_back(job.parameter);
    EXPECT_EQ(order, (std::vector<U32>{0, 1, 2, 3, 4}));
}
} // namespace
