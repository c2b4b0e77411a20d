#pragma once
#include "quenfar/ICommonAsynImpl.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// One call a handler received.
struct Delivery {
    IAsynEvent* handler;
    U32 param1;
    U32 param2;
    bool operator==(const Delivery& other) const {
        return handler == other.handler && param1 == other.param1 && param2 == other.param2;
    }
};

// Writes every call into a journal shared by all handlers of a test, then runs its action.
class RecordingHandler : public IAsynEvent {
public:
    explicit RecordingHandler(std::vector<Delivery>& journal) : journal_(journal) {}
    U32 GetEventVersion() override { return 1; }
    I32 OnAsyn(U32 param1, U32 param2) override {
        journal_.push_back(Delivery{this, param1, param2});
        if (action)
            action(param1, param2);
        return 1;
    }
    std::function<void(U32, U32)> action;

private:
    std::vector<Delivery>& journal_;
};

// A handler's address as the service's log lines write it.
inline std::string Hex(const void* pointer) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x",
                  static_cast<U32>(reinterpret_cast<std::uintptr_t>(pointer)));
    return text;
}
