#include "threadpool/LogText.h"

#include "frame/DebugTrace.h"
#include "threadpool/PoolMemory.h"
#include "win32/CriticalSection.h"
#include "win32/HeapBlock.h"
#include "win32/LockedHeap.h"

#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {
// A range a heap carves its blocks from: one region of its walk, one reservation of memory.
struct Region {
    const char* begin;
    const char* end;
    HANDLE heap;
};

// The regions of msvcrt's heap and the process heap the module has seen, so that a text is
// placed in its heap without a walk. A region a heap has since given back stays until that
// heap is walked again; the heap still confirms each text before it is freed. Also remembers a
// few reservations a walk found in neither heap, so a client that keeps handing text from its
// own heap does not make every line walk both.
// Its storage is made in advance: it is filled on the owner thread while memory may be out,
// where nothing may throw; a region past its room is left to a later walk.
class RegionTable {
public:
    // The region that holds text, its heap null when none.
    Region Find(const void* text) {
        CriticalSection::Lock lock(lock_);
        const char* at = static_cast<const char*>(text);
        const Region* after =
            std::upper_bound(regions_, regions_ + count_, at,
                             [](const char* a, const Region& r) { return a < r.begin; });
        if (after == regions_ || at >= (after - 1)->end)
            return Region{nullptr, nullptr, nullptr};
        return *(after - 1);
    }

    HANDLE Owner(const void* text) { return Find(text).heap; }

    void Remove(const Region& region) {
        CriticalSection::Lock lock(lock_);
        count_ = static_cast<size_t>(std::remove_if(regions_, regions_ + count_,
                                                    [&region](const Region& r) {
                                                        return r.begin == region.begin &&
                                                               r.heap == region.heap;
                                                    }) -
                                     regions_);
    }

    void Add(const Region& region) {
        CriticalSection::Lock lock(lock_);
        ForgetForeignLocked(region.begin);
        Insert(region);
    }

    // What one walk of heap found replaces all that was known of it.
    void Replace(HANDLE heap, const Region* regions, size_t count) {
        CriticalSection::Lock lock(lock_);
        count_ =
            static_cast<size_t>(std::remove_if(regions_, regions_ + count_,
                                               [heap](const Region& r) { return r.heap == heap; }) -
                                regions_);
        for (size_t i = 0; i < count; ++i) {
            ForgetForeignLocked(regions[i].begin);
            Insert(regions[i]);
        }
    }

    bool Foreign(const void* reservation) {
        CriticalSection::Lock lock(lock_);
        return std::find(std::begin(foreign_), std::end(foreign_), reservation) !=
               std::end(foreign_);
    }

    void NoteForeign(const void* reservation) {
        CriticalSection::Lock lock(lock_);
        foreign_[nextForeign_] = reservation;
        nextForeign_ = (nextForeign_ + 1) % kForeign;
    }

private:
    static const unsigned kForeign = 16;
    // Both heaps' regions, with room to spare: a heap grows by regions of a megabyte and more.
    static const size_t kRegions = 1024;

    void Insert(const Region& region) REQUIRES(lock_) {
        Region* at =
            std::lower_bound(regions_, regions_ + count_, region.begin,
                             [](const Region& r, const char* begin) { return r.begin < begin; });
        // Regions do not overlap; one seen again replaces what was known of it.
        if (at != regions_ + count_ && at->begin == region.begin) {
            *at = region;
        } else if (count_ < kRegions) {
            std::copy_backward(at, regions_ + count_, regions_ + count_ + 1);
            *at = region;
            ++count_;
        }
    }

    void ForgetForeignLocked(const void* reservation) REQUIRES(lock_) {
        std::replace(std::begin(foreign_), std::end(foreign_), reservation,
                     static_cast<const void*>(nullptr));
    }

    CriticalSection lock_;
    Region regions_[kRegions] GUARDED_BY(lock_) = {};
    size_t count_ GUARDED_BY(lock_) = 0;
    const void* foreign_[kForeign] GUARDED_BY(lock_) = {};
    unsigned nextForeign_ GUARDED_BY(lock_) = 0;
};

RegionTable g_regions;

// A block of a heap lies in committed memory of the process's own allocations (not a module's
// image, not a mapped file) that can be read and written.
const DWORD kHeapProtection = PAGE_READWRITE | PAGE_EXECUTE_READWRITE;

// The reservation that at lies in, and where the committed range holding at ends, when that
// memory could hold a heap's block.
bool PrivateReservation(const void* at, Region& reservation, const char*& committedEnd) {
    MEMORY_BASIC_INFORMATION info = {};
    if (::VirtualQuery(at, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT ||
        info.Type != MEM_PRIVATE || (info.Protect & kHeapProtection) == 0 ||
        (info.Protect & PAGE_GUARD) != 0)
        return false;
    committedEnd = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    const char* end = committedEnd;
    // A reservation is a few ranges of one protection each (committed, then uncommitted).
    for (int range = 0; range < 16; ++range) {
        MEMORY_BASIC_INFORMATION next = {};
        if (::VirtualQuery(end, &next, sizeof next) != sizeof next ||
            next.AllocationBase != info.AllocationBase)
            break;
        end = static_cast<const char*>(next.BaseAddress) + next.RegionSize;
    }
    reservation = Region{static_cast<const char*>(info.AllocationBase), end, nullptr};
    return true;
}

// Whether heap now carves blocks from reservation: a block of the text's size comes from
// where the heap hands out that size, a larger one from the free end of the region it grew
// last. A text of a region the table has not seen yet, one the heap grew since, is mostly found
// so.
const SIZE_T kFreeEndProbe = 4096;

bool CarvesFrom(HANDLE heap, SIZE_T size, const Region& reservation) {
    for (SIZE_T probeSize : {size, kFreeEndProbe}) {
        HeapBlock probe(heap, probeSize);
        const char* at = static_cast<const char*>(probe.Get());
        if (at != nullptr && at >= reservation.begin && at < reservation.end)
            return true;
    }
    return false;
}

// The heap handle of another heap of the process whose first region the reservation is:
// HeapCreate's handle is the start of that region.
bool FirstRegionOfAnotherHeap(const Region& reservation, HANDLE crtHeap, HANDLE processHeap) {
    HANDLE heaps[64];
    const DWORD count = std::min<DWORD>(::GetProcessHeaps(64, heaps), 64);
    for (DWORD i = 0; i < count; ++i) {
        if (heaps[i] != crtHeap && heaps[i] != processHeap &&
            static_cast<const void*>(heaps[i]) == reservation.begin)
            return true;
    }
    return false;
}

// A heap grows by regions of a megabyte and more, most heaps have a few.
const size_t kWalkedRegions = 512;

// One walk: the heap's regions, and whether a block in use starts at text (a block the heap
// made outside its regions, of half a megabyte or more, is listed as itself).
bool WalkRegions(Heap& heap, const void* text, Region* regions, size_t& count) REQUIRES(heap) {
    bool startsBlock = false;
    PROCESS_HEAP_ENTRY entry = {};
    while (::HeapWalk(heap.Handle(), &entry) != FALSE) {
        if ((entry.wFlags & PROCESS_HEAP_REGION) != 0) {
            const char* begin = static_cast<const char*>(entry.lpData);
            const char* last = static_cast<const char*>(entry.Region.lpLastBlock);
            const char* end = last > begin ? last
                                           : begin + entry.Region.dwCommittedSize +
                                                 entry.Region.dwUnCommittedSize;
            // Room was made before the lock: an allocation now could be carved from the very
            // heap being walked. Regions past it are left to a later walk.
            if (count < kWalkedRegions)
                regions[count++] = Region{begin, end, heap.Handle()};
        } else if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 && entry.lpData == text) {
            startsBlock = true;
        }
    }
    return startsBlock;
}

// Walks heap under its lock, records its regions and says whether the text is its.
bool WalkFinds(HANDLE handle, const void* text) {
    // Memory may be out: without room for the walk the text is not placed, and kept.
    Region* regions = static_cast<Region*>(PoolMemory::Allocate(kWalkedRegions * sizeof(Region)));
    if (regions == nullptr)
        return false;
    size_t count = 0;
    bool startsBlock = false;
    {
        Heap heap(handle);
        LockedHeap lock(heap);
        if (!heap.Locked()) {
            PoolMemory::Free(regions);
            return false;
        }
        startsBlock = WalkRegions(heap, text, regions, count);
    }
    // Kept as whole reservations, as a probe finds them, so that no two ranges overlap.
    for (size_t i = 0; i < count; ++i) {
        Region reservation{};
        const char* committedEnd = nullptr;
        if (PrivateReservation(regions[i].begin, reservation, committedEnd))
            regions[i] = Region{reservation.begin, reservation.end, handle};
    }
    g_regions.Replace(handle, regions, count);
    PoolMemory::Free(regions);
    return startsBlock || g_regions.Owner(text) == handle;
}

// The heap of the two that text belongs to, when the table does not know: first the heaps'
// current regions, then, for memory the table has not placed yet, one walk of each heap.
HANDLE LearnOwner(const char* text, HANDLE crtHeap, HANDLE processHeap) {
    Region reservation{};
    const char* committedEnd = nullptr;
    // Static text, a module's data, a mapped file: no heap's.
    if (!PrivateReservation(text, reservation, committedEnd))
        return nullptr;
    const HANDLE heaps[] = {crtHeap, processHeap};
    const int heapCount = crtHeap == processHeap ? 1 : 2;
    // Read no further than the committed memory the text lies in.
    const SIZE_T size = ::strnlen(text, static_cast<size_t>(committedEnd - text)) + 1;
    for (int i = 0; i < heapCount; ++i) {
        if (CarvesFrom(heaps[i], size, reservation)) {
            g_regions.Add(Region{reservation.begin, reservation.end, heaps[i]});
            return heaps[i];
        }
    }
    if (g_regions.Foreign(reservation.begin) ||
        FirstRegionOfAnotherHeap(reservation, crtHeap, processHeap))
        return nullptr;
    for (int i = 0; i < heapCount; ++i) {
        if (WalkFinds(heaps[i], text))
            return heaps[i];
    }
    g_regions.NoteForeign(reservation.begin);
    return nullptr;
}
// new[] of this module takes msvcrt's malloc, whose heap _get_heap_handle names.
void Free(char* text, HANDLE heap, HANDLE crtHeap) {
    if (heap == crtHeap)
        delete[] text;
    else
        ::HeapFree(heap, 0, text);
}

// A heap gives back a region once it is empty, and the other heap, or anything else, may take
// the same memory. When the text's reservation is no longer the region the table knows, or the
// other heap carves from it now, the table forgets the region and places the text afresh; the
// other heap frees it when it is its own. A pointer inside a block of a region still its heap's
// ends here without a second heap's look.
bool Reassigned(char* text, const Region& known, HANDLE crtHeap, HANDLE processHeap) {
    Region reservation{};
    const char* committedEnd = nullptr;
    if (crtHeap == processHeap || !PrivateReservation(text, reservation, committedEnd))
        return false;
    const HANDLE other = known.heap == crtHeap ? processHeap : crtHeap;
    const SIZE_T size = ::strnlen(text, static_cast<size_t>(committedEnd - text)) + 1;
    if (reservation.begin == known.begin && reservation.end == known.end &&
        !CarvesFrom(other, size, reservation))
        return false;
    g_regions.Remove(known);
    if (LearnOwner(text, crtHeap, processHeap) != other || ::HeapValidate(other, 0, text) == FALSE)
        return false;
    Free(text, other, crtHeap);
    return true;
}
} // namespace

void ReleaseLogText(char* text, long origin) {
    if (text == nullptr)
        return;
    if (origin == kModuleLogText) {
        PoolMemory::Free(text);
        return;
    }
    const HANDLE crtHeap = reinterpret_cast<HANDLE>(::_get_heap_handle());
    const HANDLE processHeap = ::GetProcessHeap();
    const Region known = g_regions.Find(text);
    const HANDLE owner =
        known.heap != nullptr ? known.heap : LearnOwner(text, crtHeap, processHeap);
    // Asked only of the heap whose region holds it, the heap checks that a block of its own
    // starts there: one block, under its lock for that one check.
    if (owner != nullptr && ::HeapValidate(owner, 0, text) != FALSE) {
        Free(text, owner, crtHeap);
        return;
    }
    if (known.heap != nullptr && Reassigned(text, known, crtHeap, processHeap))
        return;
    DebugTrace("Quenfar.dll: Log text at %08lx kept: neither msvcrt's heap nor the process heap "
               "holds a block that starts there\n",
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(text)));
}
