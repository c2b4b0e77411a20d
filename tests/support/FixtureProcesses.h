#pragma once
// Copies of wndfixture.exe started under crafted executable names from a temporary folder.
// Every copy is ended, waited for and deleted when the set goes, whatever the test did.
#include "hostcommon/CSiblingModules.h"
#include "win32/UniqueHandle.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

class FixtureProcesses {
public:
    struct ChildPlan {
        std::string exeName;
        int visible;
        int hidden;
    };

    FixtureProcesses() {
        char temp[MAX_PATH] = {};
        const DWORD length = ::GetTempPathA(MAX_PATH, temp);
        if (length == 0 || length >= MAX_PATH)
            return;
        char name[64];
        std::snprintf(name, sizeof name, "qfwnd_%lu_%lu\\", ::GetCurrentProcessId(),
                      ::GetTickCount());
        folder_ = std::string(temp) + name;
        if (!::CreateDirectoryA(folder_.c_str(), nullptr))
            folder_.clear();
        // Backstop for a parent that dies: closing the job ends every copy in it.
        job_.Reset(::CreateJobObjectA(nullptr, nullptr));
        if (job_) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits,
                                      sizeof limits);
        }
    }

    ~FixtureProcesses() {
        for (Child& child : children_) {
            ::TerminateProcess(child.process.Get(), 0);
            ::WaitForSingleObject(child.process.Get(), 10000);
            child.process.Reset();
            ::DeleteFileA(child.path.c_str());
        }
        if (!folder_.empty())
            ::RemoveDirectoryA(folder_.c_str());
    }

    FixtureProcesses(const FixtureProcesses&) = delete;
    FixtureProcesses& operator=(const FixtureProcesses&) = delete;

    // Starts one copy and waits until its windows are open; "" on success, else what failed.
    std::string Start(const ChildPlan& plan, DWORD timeoutMs = 15000) {
        if (folder_.empty())
            return "no temporary folder";
        const std::string source = CSiblingModules::HostDirectory() + "wndfixture.exe";
        Child child;
        child.name = plan.exeName;
        child.path = folder_ + plan.exeName;
        if (!::CopyFileA(source.c_str(), child.path.c_str(), TRUE))
            return "cannot copy " + source + " to " + child.path;

        char eventName[96];
        std::snprintf(eventName, sizeof eventName, "Local\\QfWndFixtureReady_%lu_%u",
                      ::GetCurrentProcessId(), static_cast<unsigned>(children_.size()));
        UniqueHandle ready(::CreateEventA(nullptr, TRUE, FALSE, eventName));
        if (!ready)
            return "cannot create the ready event";

        std::string command = "\"" + child.path + "\" " + eventName + " " +
                              std::to_string(::GetCurrentProcessId()) + " " +
                              std::to_string(plan.visible) + " " + std::to_string(plan.hidden);
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (!::CreateProcessA(child.path.c_str(), line.data(), nullptr, nullptr, FALSE,
                              CREATE_SUSPENDED, nullptr, folder_.c_str(), &startup, &info)) {
            ::DeleteFileA(child.path.c_str());
            return "cannot start " + child.path;
        }
        child.process.Reset(info.hProcess);
        UniqueHandle thread(info.hThread);
        child.id = info.dwProcessId;
        if (job_)
            ::AssignProcessToJobObject(job_.Get(), child.process.Get());
        ::ResumeThread(thread.Get());
        children_.push_back(std::move(child));

        HANDLE waits[2] = {ready.Get(), children_.back().process.Get()};
        const DWORD result = ::WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
        if (result == WAIT_OBJECT_0)
            return std::string();
        if (result == WAIT_OBJECT_0 + 1)
            return plan.exeName + " ended before its windows were open";
        return plan.exeName + " did not get ready in time";
    }

    // Process ID of the copy started under exeName, 0 when there is none.
    DWORD IdOf(const std::string& exeName) const {
        for (const Child& child : children_)
            if (child.name == exeName)
                return child.id;
        return 0;
    }

private:
    struct Child {
        std::string name;
        std::string path;
        DWORD id = 0;
        UniqueHandle process;
    };

    std::string folder_;
    UniqueHandle job_;
    std::vector<Child> children_;
};
