#pragma once

namespace PartialTemplateSpecializationForEvent {
// Default bodies of an event interface's operations go in a specialisation of this template;
// the primary one supplies none.
template <typename Intf> class IDefaultEventImpl : public Intf {
protected:
    ~IDefaultEventImpl() = default;
};
} // namespace PartialTemplateSpecializationForEvent
