#pragma once
#include "quenfar/IObject.h"

#include "quenfar/detail/NamesBegin.h"

namespace quenfar {
class IShortCutManager : public ILogicObject {
public:
    virtual void ShortCutOp1(U32 a, U32 b) = 0;
    virtual void ShortCutOp2(U32 a) = 0;
    virtual void ShortCutOp3(U32 a, U32 b) = 0;
    virtual void ShortCutOp4(U32 a, U32 b) = 0;
};
} // namespace quenfar

#include "quenfar/detail/NamesEnd.h"
