#include "MCRunProgram.h"

#include "ModuleExport.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCRunProgram>::m_ObjectName = {12, L"MCRunProgram"};

const InterfaceMapEntry<CMCRunProgram>* CMCRunProgram::InterfaceMap() {
  static const InterfaceMapEntry<CMCRunProgram> kMap[] = {
      INTERFACE_ENTRY(CMCRunProgram, IObjectInfo),
      INTERFACE_ENTRY(CMCRunProgram, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCRunProgram, IParameters),
      INTERFACE_ENTRY(CMCRunProgram, IStep),
      INTERFACE_ENTRY(CMCRunProgram, IBindableObject),
      INTERFACE_ENTRY(CMCRunProgram, IDataPersist),
      INTERFACE_ENTRY(CMCRunProgram, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCRunProgram::InputParametersInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMCRunProgram::Execute(void*) { return E_NOTIMPL; }

LONG CMCRunProgram::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CreateSuperCollectionByName, kParameterStepPages, pages);
}
