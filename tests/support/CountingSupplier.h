#pragma once
#include "quenfar/IGlobalInterfaceManager.h"
#include "support/TestSupplierBase.h"

#include <atomic>
#include <map>

// A lazy supplier of the test's own: answers the pointer set for an ID (the fallback where none
// is set) and counts every request. With a directory given, it calls back into it while it
// answers, as a real supplier may: the directory must not hold its lock then.
class CountingSupplier : public TestSupplierBase {
public:
    explicit CountingSupplier(void* fallback = nullptr) : fallback_(fallback) {}
    void* GetLazyInterface(U32 id) override {
        ++calls;
        if (manager != nullptr)
            manager->FindGlobalInterface(id);
        auto it = answers.find(id);
        return it != answers.end() ? it->second : fallback_;
    }

    std::map<U32, void*> answers;
    std::atomic<int> calls{0};
    IGlobalInterfaceManager* manager = nullptr;

private:
    void* fallback_;
};
