// The directory's mutex when it is missing, and when a thread ended while holding it.
#include "quenfar/ILazyGlobalInterfaceSupporter.h"
#include "registry/CGlobalInterfaceManager.h"
#include "support/CountingSupplier.h"
#include "support/ReleasedPtr.h"
#include "win32/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>

namespace {
typedef ReleasedPtr<CGlobalInterfaceManager> DirectoryPtr;

struct OperationCase {
    const char* operation;
    // Runs the operation and answers what it returned (null for those that return nothing).
    std::function<void*(IGlobalInterfaceManager&, CountingSupplier&)> call;
};

TEST(DirectoryMutex, WithoutAMutexEveryOperationFailsAndTheSupplierIsNotAsked) {
    int registered = 0, supplied = 0;
    const OperationCase cases[] = {
        {"RegisterGlobalInterface",
         [&](IGlobalInterfaceManager& m, CountingSupplier&) -> void* {
             m.RegisterGlobalInterface(5, &registered);
             return nullptr;
         }},
        {"UnregisterGlobalInterface",
         [](IGlobalInterfaceManager& m, CountingSupplier&) -> void* {
             m.UnregisterGlobalInterface(5);
             return nullptr;
         }},
        {"SetLazySupporter",
         [](IGlobalInterfaceManager& m, CountingSupplier& s) -> void* {
             m.SetLazySupporter(&s);
             return nullptr;
         }},
        {"FindGlobalInterface",
         [](IGlobalInterfaceManager& m, CountingSupplier&) { return m.FindGlobalInterface(5); }},
        {"QueryGlobalInterface",
         [](IGlobalInterfaceManager& m, CountingSupplier&) { return m.QueryGlobalInterface(5); }},
    };
    for (const OperationCase& row : cases) {
        SCOPED_TRACE(row.operation);
        CountingSupplier supplier(&supplied);
        // What CreateMutexA answers when it fails.
        DirectoryPtr directory(CGlobalInterfaceManager::CreateWithMutexForTesting(nullptr));
        directory->SetLazySupporter(&supplier);
        directory->RegisterGlobalInterface(5, &registered);

        EXPECT_EQ(row.call(*directory, supplier), nullptr);
        // Nothing reached the table, and nothing was supplied to fill it.
        EXPECT_EQ(directory->FindGlobalInterface(5), nullptr);
        EXPECT_EQ(directory->QueryGlobalInterface(5), nullptr);
        EXPECT_EQ(supplier.calls, 0);
    }
}

DWORD WINAPI TakeAndEnd(void* mutex) {
    // Ends without ReleaseMutex: the mutex is left abandoned.
    return ::WaitForSingleObject(static_cast<HANDLE>(mutex), 5000);
}

DWORD WINAPI FindFive(void* directory) {
    return static_cast<IGlobalInterfaceManager*>(directory)->FindGlobalInterface(5) != nullptr;
}

TEST(DirectoryMutex, AnAbandonedMutexStillGuards) {
    UniqueHandle mutex(::CreateMutexA(nullptr, FALSE, nullptr));
    ASSERT_TRUE(mutex);
    HANDLE own = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), mutex.Get(), ::GetCurrentProcess(), &own,
                                  0, FALSE, DUPLICATE_SAME_ACCESS));
    DirectoryPtr directory(CGlobalInterfaceManager::CreateWithMutexForTesting(own));

    UniqueHandle taker(::CreateThread(nullptr, 0, &TakeAndEnd, mutex.Get(), 0, nullptr));
    ASSERT_TRUE(taker);
    ASSERT_EQ(::WaitForSingleObject(taker.Get(), 5000), WAIT_OBJECT_0);
    DWORD taken = WAIT_FAILED;
    ::GetExitCodeThread(taker.Get(), &taken);
    ASSERT_EQ(taken, WAIT_OBJECT_0);

    // The first wait after the holder's end answers WAIT_ABANDONED, and holds the mutex.
    int value = 0;
    directory->RegisterGlobalInterface(5, &value);
    EXPECT_EQ(directory->FindGlobalInterface(5), &value);

    // Still excluding: while this thread holds the mutex, another one waits for it. A thread
    // blocked on the mutex looks the same as one not yet there, so a short fixed wait it is.
    ASSERT_EQ(::WaitForSingleObject(mutex.Get(), 5000), WAIT_OBJECT_0);
    UniqueHandle finder(::CreateThread(nullptr, 0, &FindFive, directory.get(), 0, nullptr));
    ASSERT_TRUE(finder);
    EXPECT_EQ(::WaitForSingleObject(finder.Get(), 200), static_cast<DWORD>(WAIT_TIMEOUT));
    ::ReleaseMutex(mutex.Get());
    // One release is enough: the directory gave back every hold it took.
    ASSERT_EQ(::WaitForSingleObject(finder.Get(), 5000), WAIT_OBJECT_0);
    DWORD found = 0;
    ::GetExitCodeThread(finder.Get(), &found);
    EXPECT_EQ(found, 1u);
}
} // namespace
