#include "hostkit/CHostContext.h"

ILogicObject* CHostContext::CreateModuleObject(ILogicObject*, const char* module, U32 classId) {
    return modules_.Create(module, classId);
}
