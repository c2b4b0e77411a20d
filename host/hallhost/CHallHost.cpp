#include "CHallHost.h"

#include <cstdio>

namespace {
template <typename Proc> Proc Export(const LoadedLibrary& library, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(library.Find(name)));
}
} // namespace

CHallHost::CHallHost() {
    const std::string dir = CSiblingModules::HostDirectory();
    // The sibling modules are in the process before Quenfar.dll, as in the real client.
    brenlow_ = LoadedLibrary((dir + "Brenlow.dll").c_str());
    dorvane_ = LoadedLibrary((dir + "dorvane.dll").c_str());
    quenfar_ = LoadedLibrary((dir + "Quenfar.dll").c_str());
    if (!brenlow_ || !dorvane_ || !quenfar_) {
        error_ = "cannot load Brenlow.dll, dorvane.dll or Quenfar.dll from " + dir;
        return;
    }
    auto getLog = Export<GetLogProc>(brenlow_, "GetLog");
    auto getFactory = Export<GetFactoryProc>(dorvane_, "GetFactory");
    createObject_ = Export<CreateObjectProc>(quenfar_, "CreateObject");
    if (getLog == nullptr || getFactory == nullptr || createObject_ == nullptr) {
        error_ = "a module lacks its export";
        createObject_ = nullptr;
        return;
    }
    log_ = static_cast<IStandInLogService*>(getLog());
    factory_ = static_cast<IStandInFactory*>(getFactory(5));
    directory_ = static_cast<IGlobalInterfaceManager*>(
        createObject_(quenfar::kGlobalInterfaceManagerClass));
    if (directory_ != nullptr) {
        directory_->SetContext(&context_);
        context_.SetGlobalInterfaceManager(directory_);
    }
}

CHallHost::~CHallHost() {
    if (log_ != nullptr)
        log_->SetLineSink(nullptr);
    if (directory_ != nullptr)
        directory_->Release();
}

void CHallHost::EchoLogLines(bool on) {
    if (log_ != nullptr)
        log_->SetLineSink(on ? this : nullptr);
}

void CHallHost::OnLogLine(const char* switchName, const char* prefix, const char* text,
                          I32 level) {
    printf("    log [%s %d] %s%s\n", switchName, level, prefix, text);
}
