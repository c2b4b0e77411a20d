#pragma once
#include "hostcommon/StandIns.h"
#include "hostkit/CClientModules.h"
#include "hostkit/CHostContext.h"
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

    bool Loaded() const { return modules_.Loaded() && Log() != nullptr && Factory() != nullptr; }

    IObject* CreateObject(U32 classId) { return modules_.Create(classId); }
    IGlobalInterfaceManager* Directory() { return directory_; }
    CHostContext& Context() { return context_; }
    IStandInLogService* Log() const { return modules_.Log(); }
    IStandInFactory* Factory() const { return modules_.Factory(); }

    // Prints log lines of the stand-in log service while on.
    void EchoLogLines(bool on);

private:
    void OnLogLine(const char* switchName, const char* prefix, const char* text,
                   I32 level) override;

    CClientModules modules_;
    IGlobalInterfaceManager* directory_ = nullptr;
    CHostContext context_;
};
