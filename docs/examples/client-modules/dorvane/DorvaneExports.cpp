// dorvane.dll's one export. Quenfar.dll asks GetFactory(5) for the object factory the first
// time a service needs a client object, from the thread of that service, and keeps the answer
// for as long as it is loaded: the factory must live until the process ends or dorvane.dll
// goes, after Quenfar.dll.
#include "SampleObjectFactory.h"

extern "C" quenfar::IObjectFactory* __cdecl GetFactory(quenfar::I32 which) {
    static SampleObjectFactory factory;
    return which == 5 ? &factory : nullptr;
}
