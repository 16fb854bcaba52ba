// InputParametersImpl<T, I>: the parameter collection with the step's
// declared inputs, binding, persistence and replication.
#pragma once

#include "HostComponents.h"
#include "Inputs.h"
#include "ParametersImpl.h"

template <class T, class I>
class InputParametersImpl : public IParametersImpl<T, I>,
                            public IBindableObject,
                            public IDataPersist,
                            public IReplicableObject {
 public:
  InputParametersImpl() : m_InputParameters(CreateInputParameters()) {}
  ~InputParametersImpl() {
    if (m_InputParameters) m_InputParameters->Release();
  }

  LONG Bind(INamedCollection*, IUnknown*) override { return E_NOTIMPL; }
  LONG Save(IDataStream*, LONG) override { return E_NOTIMPL; }
  LONG Load(IDataStream*, LONG) override { return E_NOTIMPL; }
  LONG Replicate(IUnknown**) override { return E_NOTIMPL; }

  // The inner "InputParameters" object, or null when the host has none.
  IInputParameters* InputParameters() const { return m_InputParameters; }
  static IUnknown* InputParametersInner(T* self) { return self->m_InputParameters; }

 protected:
  IInputParameters* m_InputParameters;

 private:
  static IInputParameters* CreateInputParameters() {
    static const wchar_t kName[] = L"InputParameters";
    return static_cast<IInputParameters*>(
        CreateObject({static_cast<LONG>(wcslen(kName)), kName}, &IID_IInputParameters));
  }
};
