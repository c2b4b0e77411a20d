#pragma once
#include "frame/LoadedLibrary.h"
#include "hostkit/CHostContext.h"
#include "hostkit/StandIns.h"
#include "quenfar/Quenfar.h"

#include <string>

// The demo client: loads its sibling modules and Quenfar.dll the way the game hall does and
// keeps one interface manager as the hall's directory for every section.
class CHallHost : private ILogLineSink {
public:
    CHallHost();
    ~CHallHost();
    CHallHost(const CHallHost&) = delete;
    CHallHost& operator=(const CHallHost&) = delete;

    bool Loaded() const { return createObject_ != nullptr && log_ != nullptr && factory_ != nullptr; }
    const std::string& Error() const { return error_; }

    IObject* CreateObject(U32 classId) { return createObject_ ? createObject_(classId) : nullptr; }
    IGlobalInterfaceManager* Directory() { return directory_; }
    CHostContext& Context() { return context_; }
    IStandInLogService* Log() { return log_; }
    IStandInFactory* Factory() { return factory_; }

    // Prints log lines of the stand-in log service while on.
    void EchoLogLines(bool on);

private:
    void OnLogLine(const char* switchName, const char* prefix, const char* text,
                   I32 level) override;

    std::string error_;
    LoadedLibrary brenlow_;
    LoadedLibrary dorvane_;
    LoadedLibrary quenfar_;
    CreateObjectProc createObject_ = nullptr;
    IStandInLogService* log_ = nullptr;
    IStandInFactory* factory_ = nullptr;
    IGlobalInterfaceManager* directory_ = nullptr;
    CHostContext context_;
};
