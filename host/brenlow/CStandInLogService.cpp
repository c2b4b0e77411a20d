/*
 * Keeps a growing table of named switches, each with a level and a list of registered helpers, and
 * passes written lines on to one sink. OpenSwitch turns a name into a handle for writing and
 * registering, while the level calls take the name itself. The table and the sink pointer are
 * shared under lock_. Sinks and helpers are called after the lock is let go, on copies taken while
 * it was held.
 */
#include "CStandInLogService.h"

#include <algorithm>

// The pointer leads into switches_, so it holds just until HandleOf next appends. Callers keep
// lock_ while they use it.
CStandInLogService::Switch* CStandInLogService::ByHandle(U32 handle) {
    // With two switches, handles 1 and 2 give entries 0 and 1, and 3 gives null.
    if (handle == 0 || handle > switches_.size())
        return nullptr;
    return &switches_[handle - 1];
}

U32 CStandInLogService::HandleOf(const char* name) {
    // A null name counts as the empty name, which gets a switch of its own like any other.
    std::string key = name != nullptr ? name : "";
    for (size_t i = 0; i < switches_.size(); ++i)
        if (switches_[i].name == key)
            return static_cast<U32>(i + 1);
    Switch created;
    created.name = key;
    // Switches are appended and not removed, so a handle once given out keeps meaning the same
    // switch.
    switches_.push_back(created);
    return static_cast<U32>(switches_.size());
}

U32 CStandInLogService::OpenSwitch(const char* name) {
    CriticalSection::Lock lock(lock_);
    return HandleOf(name);
}

I32 CStandInLogService::WriteLine(U32 handle, const char* prefix, const char* text, I32 level) {
    std::string name;
    ILogLineSink* sink;
    {
        CriticalSection::Lock lock(lock_);
        Switch* found = ByHandle(handle);
        // An unknown handle does not stop the line: it goes out with an empty switch name.
        if (found != nullptr)
            name = found->name;
        sink = sink_;
    }
    if (sink != nullptr)
        sink->OnLogLine(name.c_str(), prefix != nullptr ? prefix : "", text != nullptr ? text : "",
                        level);
    return 1;
}

I32 CStandInLogService::AddLevelChangeAware(U32 handle, ILogSwitchLevelChangeAware* aware) {
    I32 level;
    {
        CriticalSection::Lock lock(lock_);
        Switch* found = ByHandle(handle);
        if (found == nullptr || aware == nullptr)
            return 0;
        // Duplicates are kept: a helper added twice is told twice, and one removal takes away one
        // entry.
        found->awares.push_back(aware);
        level = found->level;
    }
    // A helper learns the current level at once, then every change.
    aware->OnSwitchLevelChange(level);
    return 1;
}

I32 CStandInLogService::RemoveLevelChangeAware(U32 handle, ILogSwitchLevelChangeAware* aware) {
    CriticalSection::Lock lock(lock_);
    Switch* found = ByHandle(handle);
    if (found == nullptr)
        return 0;
    auto it = std::find(found->awares.begin(), found->awares.end(), aware);
    if (it == found->awares.end())
        return 0;
    found->awares.erase(it);
    return 1;
}

void CStandInLogService::SetSwitchLevel(const char* name, I32 level) {
    std::vector<ILogSwitchLevelChangeAware*> awares;
    {
        CriticalSection::Lock lock(lock_);
        Switch* found = ByHandle(HandleOf(name));
        found->level = level;
        awares = found->awares;
    }
    // Walking the copy lets a helper add or remove registrations from its callback without
    // disturbing this loop.
    for (ILogSwitchLevelChangeAware* aware : awares)
        aware->OnSwitchLevelChange(level);
}

I32 CStandInLogService::GetSwitchLevel(const char* name) {
    CriticalSection::Lock lock(lock_);
    // HandleOf creates a missing switch, so ByHandle cannot give null here. A name not seen before
    // answers 0.
    return ByHandle(HandleOf(name))->level;
}

U32 CStandInLogService::CountLevelChangeAware(const char* name) {
    CriticalSection::Lock lock(lock_);
    return static_cast<U32>(ByHandle(HandleOf(name))->awares.size());
}

void CStandInLogService::SetLineSink(ILogLineSink* sink) {
    CriticalSection::Lock lock(lock_);
    sink_ = sink;
}
