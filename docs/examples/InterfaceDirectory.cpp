// The interface directory: shared interfaces by interface ID, from any thread, with the lazy
// supplier hooked in to create well-known interfaces on first use.
#include "LoadedModule.h"
#include "QuenfarModule.h"

#include <list>
#include <thread>

using namespace quenfar;

const U32 kHallSettings = 0x8001;    // an interface ID of the client's own
const U32 kPlinketService = 0x7000F; // one the supplier knows: class 0xA005 of Plinket.dll

// The client's host context: creates objects of its sibling modules and names its directory.
class ClientHost : public IHostContext {
public:
    explicit ClientHost(IGlobalInterfaceManager* directory) : directory_(directory) {}

    ILogicObject* CreateModuleObject(ILogicObject*, const char* module, U32 classId) override {
        modules_.emplace_back(module); // stays loaded while the host lives
        CreateObjectProc create = modules_.back().Export<CreateObjectProc>("CreateObject");
        return create != nullptr ? static_cast<ILogicObject*>(create(classId)) : nullptr;
    }
    IGlobalInterfaceManager* GetGlobalInterfaceManager() override { return directory_; }

private:
    IGlobalInterfaceManager* directory_;
    std::list<LoadedModule> modules_;
};

int main() {
    QuenfarModule module;
    IGlobalInterfaceManager* directory =
        module.Create<IGlobalInterfaceManager>(kGlobalInterfaceManagerClass);
    ILazyGlobalInterfaceSupporter* supplier =
        module.Create<ILazyGlobalInterfaceSupporter>(kLazyGlobalInterfaceSupporterClass);
    if (directory == nullptr || supplier == nullptr)
        return 1;
    ClientHost host(directory);
    directory->SetContext(&host);
    supplier->SetContext(&host);

    // Any thread may register and query; the directory never calls or releases what it holds.
    int settings = 7;
    directory->RegisterGlobalInterface(kHallSettings, &settings);
    void* found = nullptr;
    std::thread other([&] { found = directory->QueryGlobalInterface(kHallSettings); });
    other.join();

    // Hooked in, the supplier creates what nobody registered; the directory keeps the result.
    supplier->RegisterLazySupporter();
    ILogicObject* made =
        static_cast<ILogicObject*>(directory->QueryGlobalInterface(kPlinketService));
    const bool kept = made != nullptr && directory->FindGlobalInterface(kPlinketService) == made;

    supplier->UnregisterLazySupporter(); // always before the supplier's Release
    supplier->Release();
    directory->UnregisterGlobalInterface(kPlinketService);
    if (made != nullptr)
        made->Release(); // what the supplier made is the client's to release
    directory->Release();
    return found == &settings && kept ? 0 : 1;
}
