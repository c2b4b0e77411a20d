#pragma once
#include "asyn/IDefaultEventImpl.h"
#include "quenfar/Types.h"

// An event sink base: answers the event interface's version; the carrier implements the rest.
template <typename Intf, U32 VER>
class IEventImpl : public PartialTemplateSpecializationForEvent::IDefaultEventImpl<Intf> {
public:
    U32 GetEventVersion() override { return VER; }

protected:
    ~IEventImpl() = default;
};
