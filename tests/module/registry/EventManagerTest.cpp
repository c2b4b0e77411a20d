// The event broker through the real module: what each producer is told, and in which order.
#include "support/ModuleFixture.h"
#include "support/RecordingProducer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// Drives the event manager with recording producers and compares the exact text of the calls they
// receive. Listeners and producers meet under an event ID: a producer is told of the listeners
// present when it arrives, of later joins and leaves, and of the remaining listeners when it is
// detached or the manager is released. The producers write into one shared list, so a single
// string shows the order across them, and ReadAndClear separates the steps of a test. The later
// tests let a callback change the registrations while the manager is still walking them.
class EventManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = module.CreateAs<IGlobalEventManager>(quenfar::kGlobalEventManagerClass);
        ASSERT_NE(manager, nullptr);
        manager->SetContext(nullptr);
    }
    void TearDown() override { ReleaseManager(); }
    // The null check lets TearDown follow a test that has already released the manager, or a SetUp
    // that failed to create one.
    void ReleaseManager() {
        if (manager != nullptr)
            manager->Release();
        // Cleared after Release returns, not before, because callbacks during the release still
        // reach the manager through this pointer.
        manager = nullptr;
    }
    // Calls so far, then forgets them.
    std::string ReadAndClear() {
        // Calls are joined with a bar, as in "add 0x20/2|remove 0x10"; no calls give an empty
        // string.
        std::string text = Joined(calls);
        calls.clear();
        return text;
    }

    QuenfarModule module;
    IGlobalEventManager* manager = nullptr;
    std::vector<std::string> calls;
    RecordingProducer first{calls};
    // The label goes in front of this producer's calls, as in "second add 0x10/1"; the calls of
    // first carry none.
    RecordingProducer second{calls, "second"};
};

TEST_F(EventManagerTest, DuplicateListenerIsRefusedAndKeepsItsFirstParameter) {
    ASSERT_EQ(manager->RegisterEventProducer(7, &first), 1);
    EXPECT_EQ(manager->RegisterEventListener(7, Sink(0xA0), 1), 1);
    // A registration returns 1 when stored and 0 when refused. The producer hears nothing of a
    // refused one, so the log holds a single add.
    EXPECT_EQ(manager->RegisterEventListener(7, Sink(0xA0), 2), 0);
    EXPECT_EQ(ReadAndClear(), "add 0xa0/1");

    // A later producer learns the stored parameter, not the refused one.
    EXPECT_EQ(manager->UnregisterEventProducer(7), 1u);
    // The producer is told of a removal although the listener itself stays stored, ready for the
    // next producer.
    EXPECT_EQ(ReadAndClear(), "remove 0xa0");
    EXPECT_EQ(manager->RegisterEventProducer(7, &second), 1);
    EXPECT_EQ(ReadAndClear(), "second add 0xa0/1");
}

TEST_F(EventManagerTest, ProducerLearnsEarlierListenersInAscendingSinkOrder) {
    // Registered out of order; a null sink and a zero parameter are ordinary values.
    EXPECT_EQ(manager->RegisterEventListener(5, Sink(0x30), 3), 1);
    EXPECT_EQ(manager->RegisterEventListener(5, Sink(0x10), 1), 1);
    EXPECT_EQ(manager->RegisterEventListener(5, nullptr, 0), 1);
    // Sinks sort as unsigned values: compared as signed numbers, 0xfffffff0 would come first
    // instead of last.
    EXPECT_EQ(manager->RegisterEventListener(5, Sink(0xFFFFFFF0u), 9), 1);
    EXPECT_EQ(manager->RegisterEventListener(6, Sink(0x20), 2), 1); // another event ID
    EXPECT_EQ(ReadAndClear(), "");

    EXPECT_EQ(manager->RegisterEventProducer(5, &first), 1);
    EXPECT_EQ(ReadAndClear(), "add 0x0/0|add 0x10/1|add 0x30/3|add 0xfffffff0/9");

    // From now on each listener is told at once.
    EXPECT_EQ(manager->RegisterEventListener(5, Sink(0x20), 2), 1);
    EXPECT_EQ(ReadAndClear(), "add 0x20/2");
}

TEST_F(EventManagerTest, SecondProducerIsRefusedAndTheFirstStays) {
    manager->RegisterEventListener(3, Sink(0x10), 1);
    ASSERT_EQ(manager->RegisterEventProducer(3, &first), 1);
    EXPECT_EQ(ReadAndClear(), "add 0x10/1");
    EXPECT_EQ(manager->RegisterEventProducer(3, &second), 0);
    // Even the producer already in place is refused, and the refusal does not replay the listeners
    // to it.
    EXPECT_EQ(manager->RegisterEventProducer(3, &first), 0);
    EXPECT_EQ(ReadAndClear(), "");
    manager->RegisterEventListener(3, Sink(0x20), 2);
    manager->UnregisterEventListener(3, Sink(0x10));
    EXPECT_EQ(ReadAndClear(), "add 0x20/2|remove 0x10");
}

TEST_F(EventManagerTest, ProducerHearsOfALeaveBeforeItHappensEvenForStrangers) {
    ASSERT_EQ(manager->RegisterEventProducer(4, &first), 1);
    manager->RegisterEventListener(4, Sink(0x10), 1);
    ReadAndClear();
    // Inside the callback the leaving listener is still registered: registering it again fails.
    I32 stillThere = -1;
    // The result variable starts at -1, so the check for 0 below also fails if this callback did
    // not run.
    first.onCall = [&](const std::string&) {
        stillThere = manager->RegisterEventListener(4, Sink(0x10), 7);
    };
    EXPECT_EQ(manager->UnregisterEventListener(4, Sink(0x10)), 1u);
    EXPECT_EQ(stillThere, 0);
    // Left in place, the callback would register the sink again during the next leave, which has
    // to find it gone.
    first.onCall = nullptr;

    EXPECT_EQ(manager->UnregisterEventListener(4, Sink(0x10)), 0u);
    EXPECT_EQ(manager->UnregisterEventListener(4, Sink(0x99)), 0u);
    // One remove belongs to the real leave and two to leaves that found nothing. The producer is
    // told in both cases; the return value is what tells them apart.
    EXPECT_EQ(ReadAndClear(), "remove 0x10|remove 0x10|remove 0x99");

    // Without a producer nobody is told, and the results are the same.
    EXPECT_EQ(manager->RegisterEventListener(40, Sink(0x10), 1), 1);
    EXPECT_EQ(manager->UnregisterEventListener(40, Sink(0x10)), 1u);
    EXPECT_EQ(manager->UnregisterEventListener(40, Sink(0x10)), 0u);
    EXPECT_EQ(ReadAndClear(), "");
}

TEST_F(EventManagerTest, UnregisteredProducerIsDetachedAndListenersStay) {
    manager->RegisterEventListener(8, Sink(0x20), 2);
    manager->RegisterEventListener(8, Sink(0x10), 1);
    manager->RegisterEventProducer(8, &first);
    ReadAndClear();
    EXPECT_EQ(manager->UnregisterEventProducer(8), 1u);
    EXPECT_EQ(ReadAndClear(), "remove 0x10|remove 0x20");
    EXPECT_EQ(manager->UnregisterEventProducer(8), 0u);
    EXPECT_EQ(manager->UnregisterEventProducer(9), 0u);
    manager->RegisterEventListener(8, Sink(0x30), 3); // no producer: nobody told
    EXPECT_EQ(ReadAndClear(), "");
    // The new producer receives the listener that joined in the gap along with the two older ones.
    EXPECT_EQ(manager->RegisterEventProducer(8, &second), 1);
    EXPECT_EQ(ReadAndClear(), "second add 0x10/1|second add 0x20/2|second add 0x30/3");
}

TEST_F(EventManagerTest, SameSinkUnderTwoEventIdsIsTwoRegistrations) {
    manager->RegisterEventProducer(1, &first);
    manager->RegisterEventProducer(2, &second);
    EXPECT_EQ(manager->RegisterEventListener(1, Sink(0x10), 11), 1);
    EXPECT_EQ(manager->RegisterEventListener(2, Sink(0x10), 22), 1);
    // This must not touch the same sink under event 2; the detach of the second producer below
    // shows that entry is still there.
    EXPECT_EQ(manager->UnregisterEventListener(1, Sink(0x10)), 1u);
    EXPECT_EQ(ReadAndClear(), "add 0x10/11|second add 0x10/22|remove 0x10");
    EXPECT_EQ(manager->UnregisterEventProducer(2), 1u);
    EXPECT_EQ(ReadAndClear(), "second remove 0x10");
}

TEST_F(EventManagerTest, NullProducerCountsAsPresentButIsNeverCalled) {
    manager->RegisterEventListener(6, Sink(0x10), 1);
    EXPECT_EQ(manager->RegisterEventProducer(6, nullptr), 1);
    // Null occupies the event's one producer place, so it must be unregistered before another
    // producer can take over.
    EXPECT_EQ(manager->RegisterEventProducer(6, &first), 0);
    EXPECT_EQ(manager->RegisterEventListener(6, Sink(0x20), 2), 1);
    EXPECT_EQ(manager->UnregisterEventListener(6, Sink(0x10)), 1u);
    EXPECT_EQ(manager->UnregisterEventProducer(6), 1u);
    EXPECT_EQ(manager->RegisterEventProducer(6, nullptr), 1);
    ReleaseManager(); // a null producer is not called at destruction either
    EXPECT_EQ(ReadAndClear(), "");
}

TEST_F(EventManagerTest, ReleaseDetachesWhatRemainsEventIdsThenSinksAscending) {
    RecordingProducer third{calls, "third"};
    manager->RegisterEventProducer(9, &second);
    manager->RegisterEventProducer(3, &first);
    manager->RegisterEventProducer(12, &third); // no listeners: never called
    manager->RegisterEventListener(9, Sink(0x20), 2);
    manager->RegisterEventListener(3, Sink(0x30), 3);
    manager->RegisterEventListener(5, Sink(0x40), 4); // no producer
    manager->RegisterEventListener(9, Sink(0x10), 1);
    manager->RegisterEventListener(3, Sink(0x10), 1);
    manager->RegisterEventListener(3, Sink(0x20), 2);
    manager->UnregisterEventListener(3, Sink(0x20));
    ReadAndClear();
    // Released here rather than in TearDown, so that the detach calls can be read and the local
    // third producer outlives the manager.
    ReleaseManager();
    // Event 3 comes before 9 although its producer was registered later. Sink 0x20 under event 3
    // has already left, and 0x40 has no producer to tell.
    EXPECT_EQ(ReadAndClear(), "remove 0x10|remove 0x30|second remove 0x10|second remove 0x20");
}

// A producer's callback that changes the set being walked: each row sets up listeners
// 0x10/1, 0x20/2, 0x30/3 under event 1, runs one pass, and lets the producer act once when it
// receives `trigger`. Listeners that join during a walk are not visited by it: their own
// registration tells the producer.
struct ReentryCase {
    const char* name;
    // Attach registers the producer after the listeners, Detach unregisters it, and Release drops
    // the manager with the producer still in place.
    enum Pass { Attach, Detach, Release } pass;
    // Compared with the whole text of a call, so an add needs its parameter too, as in "add
    // 0x20/2".
    const char* trigger;
    std::function<void(IGlobalEventManager*, IEventProducer* self)> act;
    // Holds the calls of the walk and those caused by the action, in the order received.
    const char* calls;
    // What a fresh producer learns afterwards (not for Release).
    const char* remaining;
};

void Unregister(IGlobalEventManager* m, U32 sink) {
    m->UnregisterEventListener(1, Sink(sink));
}

const ReentryCase kReentryCases[] = {
    {"attach, visited listener leaves", ReentryCase::Attach, "add 0x20/2",
     [](IGlobalEventManager* m, IEventProducer*) { Unregister(m, 0x20); },
     "add 0x10/1|add 0x20/2|remove 0x20|add 0x30/3", "add 0x10/1|add 0x30/3"},
    {"attach, visited and next listener leave", ReentryCase::Attach, "add 0x10/1",
     [](IGlobalEventManager* m, IEventProducer*) {
         // The entry being visited and the one due next both vanish. The walk must go on at 0x30
         // without announcing 0x20 as added.
         Unregister(m, 0x10);
         Unregister(m, 0x20);
     },
     "add 0x10/1|remove 0x10|remove 0x20|add 0x30/3", "add 0x30/3"},
    {"attach, listeners join ahead and behind", ReentryCase::Attach, "add 0x10/1",
     [](IGlobalEventManager* m, IEventProducer*) {
         // One sink lands ahead of the walk and one behind it. 0x28 must appear once, from its own
         // registration, although the walk passes its position later.
         m->RegisterEventListener(1, Sink(0x28), 8);
         m->RegisterEventListener(1, Sink(0x08), 9);
     },
     "add 0x10/1|add 0x28/8|add 0x8/9|add 0x20/2|add 0x30/3",
     "add 0x8/9|add 0x10/1|add 0x20/2|add 0x28/8|add 0x30/3"},
    {"attach, listener leaves and joins again", ReentryCase::Attach, "add 0x20/2",
     [](IGlobalEventManager* m, IEventProducer*) {
         // The sink returns with parameter 7 at the position just visited. The walk must not visit
         // it again, or "add 0x20/7" would appear twice.
         Unregister(m, 0x20);
         m->RegisterEventListener(1, Sink(0x20), 7);
     },
     "add 0x10/1|add 0x20/2|remove 0x20|add 0x20/7|add 0x30/3", "add 0x10/1|add 0x20/7|add 0x30/3"},
    {"attach, producer unregisters itself", ReentryCase::Attach, "add 0x10/1",
     [](IGlobalEventManager* m, IEventProducer*) { m->UnregisterEventProducer(1); },
     "add 0x10/1|remove 0x10|remove 0x20|remove 0x30", "add 0x10/1|add 0x20/2|add 0x30/3"},
    {"attach, producer registers itself again", ReentryCase::Attach, "add 0x10/1",
     [](IGlobalEventManager* m, IEventProducer* self) {
         // The nested detach covers all three listeners, including the two not yet announced.
         // Registering again then starts a full walk of its own, so the outer walk must stop, or
         // 0x20 and 0x30 would be added twice. The producer pointer is the same before and after,
         // so comparing it would not reveal the change.
         m->UnregisterEventProducer(1);
         m->RegisterEventProducer(1, self);
     },
     "add 0x10/1|remove 0x10|remove 0x20|remove 0x30|add 0x10/1|add 0x20/2|add 0x30/3",
     "add 0x10/1|add 0x20/2|add 0x30/3"},
    {"detach, visited listener leaves", ReentryCase::Detach, "remove 0x20",
     [](IGlobalEventManager* m, IEventProducer*) { Unregister(m, 0x20); },
     "remove 0x10|remove 0x20|remove 0x20|remove 0x30", "add 0x10/1|add 0x30/3"},
    {"detach, every listener leaves", ReentryCase::Detach, "remove 0x10",
     [](IGlobalEventManager* m, IEventProducer*) {
         // 0x10 is reported twice, once by the walk and once by its own leave. The other two are
         // reported by their leaves alone, as the walk finds nothing left.
         Unregister(m, 0x10);
         Unregister(m, 0x20);
         Unregister(m, 0x30);
     },
     "remove 0x10|remove 0x10|remove 0x20|remove 0x30", ""},
    {"detach, listener joins ahead", ReentryCase::Detach, "remove 0x10",
     [](IGlobalEventManager* m, IEventProducer*) { m->RegisterEventListener(1, Sink(0x28), 8); },
     "remove 0x10|add 0x28/8|remove 0x20|remove 0x30",
     "add 0x10/1|add 0x20/2|add 0x28/8|add 0x30/3"},
    {"detach, producer unregisters itself", ReentryCase::Detach, "remove 0x20",
     [](IGlobalEventManager* m, IEventProducer*) { m->UnregisterEventProducer(1); },
     "remove 0x10|remove 0x20|remove 0x10|remove 0x20|remove 0x30",
     "add 0x10/1|add 0x20/2|add 0x30/3"},
    {"release, visited and next listener leave", ReentryCase::Release, "remove 0x10",
     [](IGlobalEventManager* m, IEventProducer*) {
         // The release has to cope with entries leaving under it: 0x20 is reported by its own
         // leave, and the walk continues with 0x30.
         Unregister(m, 0x10);
         Unregister(m, 0x20);
     },
     "remove 0x10|remove 0x10|remove 0x20|remove 0x30", nullptr},
    {"release, producer unregisters itself", ReentryCase::Release, "remove 0x10",
     [](IGlobalEventManager* m, IEventProducer*) { m->UnregisterEventProducer(1); },
     "remove 0x10|remove 0x10|remove 0x20|remove 0x30", nullptr},
};

TEST_F(EventManagerTest, WalksSurviveCallbacksThatChangeTheSet) {
    for (const ReentryCase& row : kReentryCases) {
        SCOPED_TRACE(row.name);
        // Each row starts with a new manager, so no registration carries over from the row before.
        ReleaseManager();
        manager = module.CreateAs<IGlobalEventManager>(quenfar::kGlobalEventManagerClass);
        ASSERT_NE(manager, nullptr);
        // For Attach the producer must still be absent, since its registration is the pass under
        // test. In the other passes the add calls it receives during set-up are cleared below.
        if (row.pass != ReentryCase::Attach)
            manager->RegisterEventProducer(1, &first);
        manager->RegisterEventListener(1, Sink(0x30), 3);
        manager->RegisterEventListener(1, Sink(0x10), 1);
        manager->RegisterEventListener(1, Sink(0x20), 2);
        ReadAndClear();

        bool fired = false;
        first.onCall = [&](const std::string& call) {
            if (!fired && call == row.trigger) {
                // Set before acting, because the action can cause the same call again: a producer
                // that unregisters itself on "remove 0x20" gets that text a second time from the
                // nested detach, and would otherwise repeat the action without end.
                fired = true;
                row.act(manager, &first);
            }
        };
        if (row.pass == ReentryCase::Attach)
            EXPECT_EQ(manager->RegisterEventProducer(1, &first), 1);
        else if (row.pass == ReentryCase::Detach)
            manager->UnregisterEventProducer(1);
        else
            ReleaseManager();
        // The callback refers to locals of this loop pass, so it must be gone before they are.
        first.onCall = nullptr;
        EXPECT_TRUE(fired);
        EXPECT_EQ(ReadAndClear(), row.calls);
        // Release rows stop here, as there is no manager left to ask.
        if (row.remaining == nullptr)
            continue;

        // The result is not checked, because in some rows the producer has already unregistered
        // itself.
        manager->UnregisterEventProducer(1);
        ReadAndClear();
        RecordingProducer probe{calls};
        EXPECT_EQ(manager->RegisterEventProducer(1, &probe), 1) << "the first stayed registered";
        EXPECT_EQ(ReadAndClear(), row.remaining);
        // The probe lives for one loop pass, so it has to leave before the manager is released in
        // the next one.
        manager->UnregisterEventProducer(1);
        ReadAndClear();
    }
}

TEST_F(EventManagerTest, ProducerReplacedDuringItsDetachStaysRegistered) {
    manager->RegisterEventListener(1, Sink(0x10), 1);
    manager->RegisterEventListener(1, Sink(0x20), 2);
    manager->RegisterEventProducer(1, &first);
    ReadAndClear();
    first.onCall = [&](const std::string& call) {
        if (call == "remove 0x10") {
            first.onCall = nullptr;
            // This nested call detaches the first producer completely and returns 1, giving the
            // second and third entries of the log. The outer call had sent the first entry and
            // later finds its registration gone, hence its 0.
            EXPECT_EQ(manager->UnregisterEventProducer(1), 1u);
            EXPECT_EQ(manager->RegisterEventProducer(1, &second), 1);
        }
    };
    // The replacement was not the registration this call detached: it is neither told to
    // leave nor removed, and this call removed nothing itself.
    EXPECT_EQ(manager->UnregisterEventProducer(1), 0u);
    EXPECT_EQ(ReadAndClear(),
              "remove 0x10|remove 0x10|remove 0x20|second add 0x10/1|second add 0x20/2");
    // The refusal shows that the place is still taken, and the add below that it is the second
    // producer that holds it.
    EXPECT_EQ(manager->RegisterEventProducer(1, &first), 0);
    manager->RegisterEventListener(1, Sink(0x30), 3);
    EXPECT_EQ(ReadAndClear(), "second add 0x30/3");
}
} // namespace
