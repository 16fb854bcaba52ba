// IParametersImpl<T, I>: the parameter collection that every step is.
// T is the owning component class, I is IParameters.
#pragma once

#include "CObject.h"
#include "ParameterObject.h"

template <class T, class I>
class IParametersImpl : public I {
 public:
  IParametersImpl() : m_Items(nullptr), m_Count(0), m_Capacity(0), m_Locked(0), m_GrowBy(10) {}
  ~IParametersImpl() {}

  LONG get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = m_Count;
    return S_OK;
  }
  LONG get_Item(LONG, IUnknown**) override { return E_NOTIMPL; }
  LONG get_Index(IUnknown*, LONG*) override { return E_NOTIMPL; }
  LONG get_ItemName(LONG, IString**) override { return E_NOTIMPL; }
  LONG Rename(LONG, IString*) override { return E_NOTIMPL; }
  LONG CollectionLock() override { return E_NOTIMPL; }
  LONG CollectionUnlock() override { return E_NOTIMPL; }
  LONG IsCollectionLocked() override { return m_Locked; }
  LONG Iterate(LONG, IString**, IVariant**, IUnknown**, LONG*) override { return E_NOTIMPL; }
  LONG get_ItemVariant(LONG, IVariant**) override { return E_NOTIMPL; }
  LONG put_Item(LONG, IUnknown*) override { return E_NOTIMPL; }
  LONG get_ItemDescriptor(LONG, IUnknown**) override { return E_NOTIMPL; }
  LONG put_ItemDescriptor(LONG, IUnknown*) override { return E_NOTIMPL; }
  LONG get_ItemFlags(LONG, LONG*) override { return E_NOTIMPL; }
  LONG put_ItemFlags(LONG, LONG) override { return E_NOTIMPL; }
  LONG Get(IUnknown*, IUnknown**, IUnknown**, LONG*, LONG) override { return E_NOTIMPL; }
  LONG AddNOLOCK(IString*, IUnknown*, IUnknown*, LONG) override { return E_NOTIMPL; }
  LONG get_ItemNOLOCK(LONG, IUnknown**) override { return E_NOTIMPL; }
  LONG get_ItemVariantNOLOCK(LONG, IVariant**) override { return E_NOTIMPL; }
  LONG put_ItemNOLOCK(LONG, IUnknown*) override { return E_NOTIMPL; }
  LONG get_ItemNameNOLOCK(LONG, IString**) override { return E_NOTIMPL; }
  LONG Copy(IParameters*) override { return E_NOTIMPL; }
  LONG Sort(LONG) override { return E_NOTIMPL; }
  LONG Params_SaveCSV(IDataStream*, LONG) override { return E_NOTIMPL; }
  LONG Params_SaveXML(IDataStream*, LONG) override { return E_NOTIMPL; }
  LONG Params_LoadXML(IDataStream*, LONG, LONG) override { return E_NOTIMPL; }
  LONG Params_SaveFolderStream(IDataStream*, LONG) override { return E_NOTIMPL; }
  LONG Params_LoadFolderStream(IDataStream*, LONG) override { return E_NOTIMPL; }
  LONG Params_SaveXMLUnk(IDataStream*, LONG) override { return E_NOTIMPL; }
  LONG Params_LoadXMLUnk(IDataStream*, LONG) override { return E_NOTIMPL; }

  // Slot 33: the current value of one record.
  virtual LONG getParameter(PARAMETEROBJECT*, IUnknown**) { return E_NOTIMPL; }

 protected:
  PARAMETEROBJECT** m_Items;
  LONG m_Count;
  LONG m_Capacity;
  LONG m_Locked;
  LONG m_GrowBy;
};
