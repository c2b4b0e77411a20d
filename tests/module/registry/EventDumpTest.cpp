// The unregistered-event dump, read from the real debugger output, with a debug settings file
// written beside this test's executable for the test's duration.
#include "hostkit/CDebugSettingsFile.h"
#include "hostkit/DebugOutputCapture.h"
#include "support/ModuleFixture.h"
#include "support/RecordingProducer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Checks what the event manager prints to the debugger when it is released, depending on the
// switches in the debug settings file. A test writes the settings, creates a manager, registers
// and unregisters entries, opens a capture and calls Release, then compares the captured lines
// with an exact list. The settings must be written before Create, because the switches are read at
// construction.
const char kListenerBegin[] = "--- Dump Unregistered Event Listener begin.";
const char kListenerEnd[] = "--- Dump Unregistered Event Listener end.";
const char kProducerBegin[] = "--- Dump Unregistered Event Producer begin.";
const char kProducerEnd[] = "--- Dump Unregistered Event Producer end.";

class EventDumpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings_.FolderReady()) << settings_.Path(); }
    // Removed after every test, a file left by an earlier run included.
    void TearDown() override { settings_.Remove(); }

    // Null leaves the key out; both null still writes the section.
    void WriteSettings(const char* listener, const char* producer) {
        ASSERT_TRUE(settings_.Write(listener, producer)) << settings_.Path();
    }

    // The caller ends the manager with Release, which is the moment the dump is printed, so the
    // tests hold a plain pointer and choose that moment themselves.
    IGlobalEventManager* Create() {
        return module.CreateAs<IGlobalEventManager>(quenfar::kGlobalEventManagerClass);
    }

    QuenfarModule module;

private:
    CDebugSettingsFile settings_;
};

// A null key is left out of the settings file, and both keys are ignored when file is false. The
// expected lines are the full output, the listener frame before the producer frame.
struct SwitchCase {
    bool file;
    const char* listener;
    const char* producer;
    std::vector<std::string> lines;
};

TEST_F(EventDumpTest, SwitchesAreOnForAnyNonZeroValueAndFramesAreWrittenWhenEmpty) {
    // The row without a file has to stay first: a file written for a later row remains until
    // TearDown.
    const SwitchCase cases[] = {
        {false, nullptr, nullptr, {}},
        {true, nullptr, nullptr, {}},
        {true, "0", "0", {}},
        {true, "1", nullptr, {kListenerBegin, kListenerEnd}},
        {true, "2", "0", {kListenerBegin, kListenerEnd}},
        {true, "-1", nullptr, {kListenerBegin, kListenerEnd}},
        {true, nullptr, "1", {kProducerBegin, kProducerEnd}},
        {true, "1", "2", {kListenerBegin, kListenerEnd, kProducerBegin, kProducerEnd}},
    };
    std::vector<std::string> calls;
    RecordingProducer producer{calls};
    for (const SwitchCase& row : cases) {
        // Null keys show as a dash, so the first row reads "no file -/-" and the fourth "1/-".
        SCOPED_TRACE(std::string(row.file ? "" : "no file ") + (row.listener ? row.listener : "-") +
                     "/" + (row.producer ? row.producer : "-"));
        if (row.file)
            WriteSettings(row.listener, row.producer);
        IGlobalEventManager* manager = Create();
        ASSERT_NE(manager, nullptr);
        // Only removed registrations and an empty set left by a lookup: nothing to list.
        manager->UnregisterEventListener(4, Sink(0x10));
        manager->RegisterEventListener(5, Sink(0x10), 1);
        manager->UnregisterEventListener(5, Sink(0x10));
        manager->RegisterEventProducer(5, &producer);
        manager->UnregisterEventProducer(5);
        DebugOutputCapture capture;
        manager->Release();
        EXPECT_EQ(capture.Lines(), row.lines);
    }
}

TEST_F(EventDumpTest, ListsRegistrationsLeftBeforeAnyProducerIsToldOfTheirEnd) {
    WriteSettings("1", "1");
    IGlobalEventManager* manager = Create();
    ASSERT_NE(manager, nullptr);
    std::vector<std::string> calls;
    // Each call the producer receives lands in the same debugger output as the dump.
    RecordingProducer producer{calls};
    producer.onCall = [](const std::string& call) { ::OutputDebugStringA(call.c_str()); };

    // Event 16 is registered before event 2, yet the dump lists 2 first: it follows the numeric
    // event ID, and 16 appears as 0x00000010.
    manager->RegisterEventListener(16, Sink(0x1234), 5);
    manager->RegisterEventListener(16, Sink(0xABCDEF01u), 0);
    manager->RegisterEventListener(2, Sink(0x99), 0xFFFFFFFFu);
    manager->RegisterEventListener(2, Sink(0x98), 1);
    manager->UnregisterEventListener(2, Sink(0x98));
    manager->RegisterEventProducer(16, &producer);
    // A null producer is a registration too: it is listed with a zero address but receives no
    // call.
    manager->RegisterEventProducer(3, nullptr);
    manager->RegisterEventProducer(7, &producer);
    manager->UnregisterEventProducer(7);

    // Registering the producer for event 16 has already sent two add calls to the debugger, so a
    // capture opened earlier would hold lines that are not expected here.
    DebugOutputCapture capture;
    manager->Release();
    char producerLine[128];
    // The address is known only at run time, so its line is built here, as eight hex digits.
    snprintf(producerLine, sizeof producerLine, "dwEventID=0x00000010, pEventProducer=0x%08x",
             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&producer)));
    const std::vector<std::string> expected = {
        kListenerBegin,
        "dwEventID=0x00000002, pEvent=0x00000099, lpParam=0xffffffff",
        "dwEventID=0x00000010, pEvent=0x00001234, lpParam=0x00000005",
        "dwEventID=0x00000010, pEvent=0xabcdef01, lpParam=0x00000000",
        kListenerEnd,
        kProducerBegin,
        "dwEventID=0x00000003, pEventProducer=0x00000000",
        producerLine,
        kProducerEnd,
        "remove 0x1234",
        "remove 0xabcdef01",
    };
    EXPECT_EQ(capture.Lines(), expected);
}

TEST_F(EventDumpTest, SwitchesAreReadOnceAtConstruction) {
    WriteSettings("1", "1");
    IGlobalEventManager* readOn = Create();
    WriteSettings("0", "0");
    IGlobalEventManager* readOff = Create();
    ASSERT_NE(readOn, nullptr);
    ASSERT_NE(readOff, nullptr);
    // The file now contradicts what readOff read, so a manager that looked again at release would
    // print four lines instead of none.
    WriteSettings("1", "1");

    DebugOutputCapture capture;
    readOff->Release();
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{});
    // The same contradiction the other way round. The first release printed nothing, so one
    // capture can serve both.
    WriteSettings("0", "0");
    readOn->Release();
    const std::vector<std::string> expected = {kListenerBegin, kListenerEnd, kProducerBegin,
                                               kProducerEnd};
    EXPECT_EQ(capture.Lines(), expected);
}
} // namespace
