// The "ObjectCensus" component of every host module: the count of the
// module's own live objects (gCObjectsAlive, one per module).
#include "CObject.h"
#include "HostCensus.h"
#include "HostComponentRegistry.h"

namespace {

class CObjectCensus final : public CObject<CObjectCensus>, public IObjectCensus {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CObjectCensus>* InterfaceMap() {
    static const InterfaceMapEntry<CObjectCensus> kMap[] = {
        INTERFACE_ENTRY(CObjectCensus, IObjectCensus),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  // Any thread.
  LONG get_LiveObjects(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(gCObjectsAlive.load(std::memory_order_relaxed));
    return S_OK;
  }
};

}  // namespace

HOST_COMPONENT(L"ObjectCensus", CObjectCensus);
