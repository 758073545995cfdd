/*
 * Holds the module's two property page factories, hands them to the property frame and to
 * DllGetClassObject, and writes or removes the pages' registry entries. While the frame's factory
 * is installed, a requested class that matches either page is built by that page's factory in this
 * module. Any other class goes to CoCreateInstance as an in-process server.
 */
#include "control/PropertyPageFactories.h"

#include "control/CKELMPenPropActionPage.h"
#include "control/CKELMPenPropPage.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/Creation.h"
#include "platform/ui/PropertyFrame.h"
#include "resources/dialogs/DialogResources.h"

namespace kelm {

namespace {

com::ClassFactory<CKELMPenPropPage> g_propPageFactory(CKELMPenPropPage::kClsid);
com::ClassFactory<CKELMPenPropActionPage> g_propActionPageFactory(CKELMPenPropActionPage::kClsid);

com::HRESULT UpdatePage(com::Registry& registry, const com::CLSID& clsid, int typeNameId,
                        const std::string& modulePath, bool registering) {
    if (!registering) {
        return com::UnregisterClass(registry, clsid, {});
    }
    com::ClassRegistration registration;
    registration.clsid = clsid;
    // A missing string resource registers an empty type name rather than failing.
    registration.typeName = LoadResourceString(typeNameId).value_or("");
    registration.modulePath = modulePath;
    return com::RegisterClass(registry, registration);
}

}  // namespace

void UseModulePropertyPages() {
    ui::SetPropertyPageFactory([](const com::CLSID& clsid, ui::IPropertyPage** page) -> com::HRESULT {
        for (const com::FactoryEntry& entry : {PropPageFactoryEntry(), PropActionPageFactoryEntry()}) {
            // Each entry's class id is compared with the requested one; e.g.
            // CKELMPenPropActionPage's id misses the first entry and is made by the second.
            if (*entry.clsid == clsid) {
                return entry.factory->CreateInstance(nullptr, ui::IPropertyPage::kIid, reinterpret_cast<void**>(page));
            }
        }
        return com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, ui::IPropertyPage::kIid,
                                     reinterpret_cast<void**>(page));
    });
}

// Drops the frame's factory, so frames opened afterwards no longer reach into this module's static
// factories.
ModulePropertyPagesScope::~ModulePropertyPagesScope() { ui::SetPropertyPageFactory(nullptr); }

com::FactoryEntry PropPageFactoryEntry() { return {&CKELMPenPropPage::kClsid, &g_propPageFactory}; }

com::FactoryEntry PropActionPageFactoryEntry() {
    return {&CKELMPenPropActionPage::kClsid, &g_propActionPageFactory};
}

com::HRESULT UpdatePropPageRegistry(com::Registry& registry, bool registering, const std::string& modulePath) {
    return UpdatePage(registry, CKELMPenPropPage::kClsid, IDS_KELMPENCONTROLLIB_PPG, modulePath, registering);
}

com::HRESULT UpdatePropActionPageRegistry(com::Registry& registry, bool registering, const std::string& modulePath) {
    return UpdatePage(registry, CKELMPenPropActionPage::kClsid, IDS_KELMPENCONTROLLIB_ACTION_PPG, modulePath,
                      registering);
}

}  // namespace kelm
