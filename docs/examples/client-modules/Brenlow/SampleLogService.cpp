#include "SampleLogService.h"

#include <windows.h>

#include <algorithm>

namespace {
// Errors only, until the client's settings say otherwise.
const quenfar::I32 kDefaultLevel = 128;
} // namespace

quenfar::U32 SampleLogService::HandleOf(const char* name) {
    const std::string key = name != nullptr ? name : "";
    for (size_t i = 0; i < switches_.size(); ++i)
        if (switches_[i].name == key)
            return static_cast<quenfar::U32>(i + 1);
    Switch opened;
    opened.name = key;
    opened.level = kDefaultLevel;
    switches_.push_back(opened);
    return static_cast<quenfar::U32>(switches_.size());
}

quenfar::U32 SampleLogService::OpenSwitch(const char* name) {
    std::lock_guard<std::mutex> lock(lock_);
    return HandleOf(name);
}

quenfar::I32 SampleLogService::WriteLine(quenfar::U32 handle, const char* prefix, const char* text,
                                         quenfar::I32) {
    std::string line;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (handle == 0 || handle > switches_.size())
            return 0;
        line = switches_[handle - 1].name;
    }
    line += ": ";
    line += prefix != nullptr ? prefix : "";
    line += " ";
    line += text != nullptr ? text : "";
    line += "\n";
    OutputDebugStringA(line.c_str());
    return 1;
}

quenfar::I32 SampleLogService::AddLevelChangeAware(quenfar::U32 handle,
                                                   quenfar::ILogSwitchLevelChangeAware* aware) {
    quenfar::I32 level = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (handle == 0 || handle > switches_.size() || aware == nullptr)
            return 0;
        switches_[handle - 1].awares.push_back(aware);
        level = switches_[handle - 1].level;
    }
    // Outside the lock: the helper may write a line at once.
    aware->OnSwitchLevelChange(level);
    return 1;
}

quenfar::I32 SampleLogService::RemoveLevelChangeAware(quenfar::U32 handle,
                                                      quenfar::ILogSwitchLevelChangeAware* aware) {
    std::lock_guard<std::mutex> lock(lock_);
    if (handle == 0 || handle > switches_.size())
        return 0;
    std::vector<quenfar::ILogSwitchLevelChangeAware*>& awares = switches_[handle - 1].awares;
    auto it = std::find(awares.begin(), awares.end(), aware);
    if (it == awares.end())
        return 0;
    awares.erase(it);
    return 1;
}
