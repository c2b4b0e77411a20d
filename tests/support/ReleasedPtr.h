#pragma once
#include "quenfar/IObject.h"

#include <memory>

// Gives an object back with Release, as every object the module hands out is ended.
struct Released {
    void operator()(IObject* object) const noexcept { object->Release(); }
};

template <typename T> using ReleasedPtr = std::unique_ptr<T, Released>;
