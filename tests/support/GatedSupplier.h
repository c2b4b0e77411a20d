#pragma once
#include "support/TestSupplierBase.h"
#include "win32/ManualEvent.h"

#include <atomic>
#include <map>

// A lazy supplier whose answer for one ID waits until the test opens the gate (10 s at most),
// so the test can arrange what a directory meets while that supplier call is under way.
// Answers for other IDs come at once. Every answer is the pointer set for the ID, or null.
class GatedSupplier : public TestSupplierBase {
public:
    explicit GatedSupplier(U32 gatedId) : gatedId_(gatedId) {}
    void* GetLazyInterface(U32 id) override {
        if (id == gatedId_) {
            ++gatedCalls;
            entered.Set();
            gate.Wait(10000);
        }
        auto it = answers.find(id);
        return it != answers.end() ? it->second : nullptr;
    }

    // Filled before the supplier is hooked in.
    std::map<U32, void*> answers;
    std::atomic<int> gatedCalls{0};
    // Set when a call of the gated ID arrives.
    ManualEvent entered;
    ManualEvent gate;

private:
    const U32 gatedId_;
};
