/*
 * Makes the interface manager that serves as the demo's directory, links it and the host context
 * to each other, and prints log lines while echoing is on.
 */
#include "CHallHost.h"

#include <cstdio>

CHallHost::CHallHost() {
    directory_ = static_cast<IGlobalInterfaceManager*>(
        modules_.Create(quenfar::kGlobalInterfaceManagerClass));
    if (directory_ != nullptr) {
        directory_->SetContext(&context_);
        context_.SetGlobalInterfaceManager(directory_);
    }
}

CHallHost::~CHallHost() {
    // The log service may still hold this object as its sink, so it is unhooked before the object
    // goes.
    if (Log() != nullptr)
        Log()->SetLineSink(nullptr);
    // Members are destroyed after this body, so modules_ still exists while the directory is
    // released.
    if (directory_ != nullptr)
        directory_->Release();
}

void CHallHost::EchoLogLines(bool on) {
    if (Log() != nullptr)
        Log()->SetLineSink(on ? this : nullptr);
}

void CHallHost::OnLogLine(const char* switchName, const char* prefix, const char* text, I32 level) {
    printf("    log [%s %d] %s%s\n", switchName, level, prefix, text);
}
