// InputParametersImpl<T, I>: the parameter collection with the step's
// declared inputs, binding, persistence and replication.
//
// The inputs live in an inner host "InputParameters" object, created with
// the step (null when the host has no such component); the step answers
// IInputParameters by handing the query on to it. A host that has the
// component but fails to make it (any failure but the E_FAIL with which the
// host answers a component it lacks: HostLacksComponent) fails the step's
// creation: the failure is held for the HostCreationCheck that the step's
// FinalConstruct makes (CreateOptionalBasePart). A step class may override
// Save and Load to add entries of its own, calling these versions first.
//
// Layout of a step in a folder stream: the parameters' entries
// (Params_SaveFolderStream), then whatever the inputs write for themselves,
// both into the same folder. In an XML stream: the parameters only.
//
// Threads: the host's thread. Bind, Save, Load and Replicate are not made
// while the step runs.
//
// A step class that keeps state of its own beyond its parameters and inputs
// (a motion step's settings object) carries it into a replica by defining,
// publicly,
//   LONG ReplicateOwnState(IUnknown* copy)
// which Replicate calls with the new step once its parameters and inputs are
// copied; a negative status makes Replicate hand out no copy and return that
// status. The version here has nothing to carry.
#pragma once

#include "HostComponents.h"
#include "Inputs.h"
#include "ParameterBinding.h"
#include "ParametersImpl.h"
#include "SmartPtr.h"

template <class T, class I>
class InputParametersImpl : public IParametersImpl<T, I>,
                            public IBindableObject,
                            public IDataPersist,
                            public IReplicableObject {
 public:
  InputParametersImpl() : m_InputParameters(CreateInputParameters()), m_PersistLayout(0) {}
  ~InputParametersImpl() {
    if (m_InputParameters) m_InputParameters->Release();
  }

  // IBindableObject: binds the declared inputs, then the bound parameters,
  // against context. The second argument is not used. Always 0.
  LONG Bind(INamedCollection* context, IUnknown* reserved) override;
  // IDataPersist: an XML stream gets the parameters in compact form
  // (whatever the mode); a folder stream the parameters and then the inputs,
  // both with PERSIST_COMPACT added to the mode: 0, or the first failure of
  // the parameters' save or the inputs' (the inputs are not written after a
  // failed parameters' save). Another stream is not written to: E_NOTIMPL;
  // no stream at all: E_POINTER.
  LONG Save(IDataStream* stream, LONG mode) override;
  // IReplicableObject: a new step of class T carrying this step's current
  // values, a copy of each binding, and the sources and properties of its
  // inputs; names, flags and declared identifiers are the new step's own.
  // Parameters and inputs are matched by position; then the class's
  // ReplicateOwnState carries the rest. The copy is null and the status 0
  // when no new step can be made; the copy is null and the status that of
  // ReplicateOwnState when that fails; else 0 (E_POINTER for a null output).
  LONG Replicate(IUnknown** copy) override;
  // IDataPersist: the mirror image of Save. An XML stream loads the
  // parameters with the caller's mode; a folder stream the parameters (mode
  // with PERSIST_COMPACT added) and then the inputs (the caller's mode).
  // 0, or the first failure (a folder without the inputs' entries is none),
  // or E_NOTIMPL for a stream that is neither.
  LONG Load(IDataStream* stream, LONG mode) override;

  // The inner "InputParameters" object, or null when the host has none.
  IInputParameters* InputParameters() const { return m_InputParameters; }
  static IUnknown* InputParametersInner(T* self) { return self->m_InputParameters; }

  // Nothing beyond the parameters and inputs to carry into a replica; see
  // the header comment. Always 0.
  LONG ReplicateOwnState(IUnknown* copy) {
    (void)copy;
    return S_OK;
  }

 protected:
  IInputParameters* m_InputParameters;  // one reference, or null
  LONG m_PersistLayout;                 // 0: the layout described above

 private:
  static IInputParameters* CreateInputParameters() {
    static const wchar_t kName[] = L"InputParameters";
    return static_cast<IInputParameters*>(
        CreateOptionalBasePart({static_cast<LONG>(wcslen(kName)), kName}, &IID_IInputParameters));
  }

  // The parameter collection of this step as an interface pointer.
  IParameters* Parameters() { return static_cast<IParametersImpl<T, I>*>(this); }
  // Copies values and descriptors into the copy's parameters.
  void ReplicateParameters(IParameters* copy);
  // Copies sources and properties into the copy's inputs.
  void ReplicateInputs(IInputParameters* copy);
  // A new host binding with the same properties, source and identifier as
  // binding, or null.
  static IUnknown* CopyBinding(IInputParameter* binding);
};

template <class T, class I>
LONG InputParametersImpl<T, I>::Bind(INamedCollection* context, IUnknown*) {
  ParameterBindInputs(m_InputParameters, context);
  ParameterBindParameterDescriptors(Parameters(), context);
  return S_OK;
}

template <class T, class I>
LONG InputParametersImpl<T, I>::Save(IDataStream* stream, LONG mode) {
  if (!stream) return E_POINTER;
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (xml) {
    LONG status = Parameters()->Params_SaveXML(xml.Get(), PERSIST_COMPACT);
    return status < 0 ? status : S_OK;
  }
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  if (folder) {
    LONG compact = mode | PERSIST_COMPACT;
    LONG status = Parameters()->Params_SaveFolderStream(folder.Get(), compact);
    if (status < 0) return status;
    SmartPtrIID<IDataPersist, &IID_IDataPersist> inputs(m_InputParameters);
    if (inputs) status = inputs->Save(folder.Get(), compact);
    return status < 0 ? status : S_OK;
  }
  return E_NOTIMPL;  // nothing written: the step knows no other stream
}

template <class T, class I>
LONG InputParametersImpl<T, I>::Load(IDataStream* stream, LONG mode) {
  if (!stream) return E_NOTIMPL;
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (xml) {
    LONG status = Parameters()->Params_LoadXML(xml.Get(), mode, 0);
    return status < 0 ? status : S_OK;
  }
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  if (!folder) return E_NOTIMPL;
  LONG status = Parameters()->Params_LoadFolderStream(folder.Get(), mode | PERSIST_COMPACT);
  if (status < 0) return status;
  SmartPtrIID<IDataPersist, &IID_IDataPersist> inputs(m_InputParameters);
  // A folder without the inputs' entries leaves the inputs as they are.
  if (inputs) status = inputs->Load(folder.Get(), mode);
  return status < 0 && !FoundNothing(status) ? status : S_OK;
}

template <class T, class I>
LONG InputParametersImpl<T, I>::Replicate(IUnknown** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  SmartPtrAttach<IUnknown> created;
  if (T::_CreateInstance(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&created)) < 0) return S_OK;
  SmartPtrIID<IParameters, &IID_IParameters> parameters(created.Get());
  if (parameters) ReplicateParameters(parameters.Get());
  SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(created.Get());
  if (inputs && m_InputParameters) ReplicateInputs(inputs.Get());
  LONG status = static_cast<T*>(this)->ReplicateOwnState(created.Get());
  if (status < 0) return status;  // a copy without that state would act otherwise
  *copy = created.Detach();
  return S_OK;
}

template <class T, class I>
IUnknown* InputParametersImpl<T, I>::CopyBinding(IInputParameter* binding) {
  static const wchar_t kName[] = L"InputParameter";
  SmartPtrAttach<IInputParameter> copy(static_cast<IInputParameter*>(
      CreateObject({static_cast<LONG>(wcslen(kName)), kName}, &IID_IInputParameter)));
  if (!copy) return nullptr;
  {
    SmartPtr<IUnknown> property;
    binding->get_Property1(&property);
    copy->put_Property1(property.Get());
  }
  {
    SmartPtr<IUnknown> source;
    binding->get_Source(&source);
    copy->put_Source(source.Get());
  }
  {
    SmartPtr<IUnknown> property;
    binding->get_Property2(&property);
    copy->put_Property2(property.Get());
  }
  IID iid = IID_NULL;
  if (binding->get_IID(&iid) >= 0) copy->put_IID(iid);
  return copy.Detach();
}

template <class T, class I>
void InputParametersImpl<T, I>::ReplicateParameters(IParameters* copy) {
  IParameters* self = Parameters();
  SmartPtrIID<IParametersCreatable, &IID_IParametersCreatable> creatable(copy);
  LONG count = 0;
  self->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    SmartPtr<IVariant> value;
    self->get_ItemVariant(i, &value);
    SmartPtr<IUnknown> descriptor;
    self->get_ItemDescriptor(i, &descriptor);
    SmartPtrIID<IInputParameter, &IID_IInputParameter> binding(descriptor.Get());
    if (binding) descriptor.Attach(CopyBinding(binding.Get()));

    SmartPtrAttach<IVariant> stored(CREFString::CreateVariant());
    if (stored) stored->put_Object(value.Get());
    IUnknown* storedValue = stored ? static_cast<IUnknown*>(stored.Get()) : value.Get();
    if (copy->put_Item(i, storedValue) >= 0) {
      copy->put_ItemDescriptor(i, descriptor.Get());
    } else if (creatable) {
      SmartPtr<IString> name;
      self->get_ItemName(i, &name);
      LONG flags = 0;
      self->get_ItemFlags(i, &flags);
      copy->AddNOLOCK(name.Get(), value.Get(), descriptor.Get(), flags);
    }
  }
}

template <class T, class I>
void InputParametersImpl<T, I>::ReplicateInputs(IInputParameters* copy) {
  LONG count = 0;
  m_InputParameters->get_Count(&count);
  for (LONG j = 0; j < count; ++j) {
    SmartPtr<IUnknown> ownItem;
    SmartPtr<IUnknown> copyItem;
    m_InputParameters->get_Item(j, &ownItem);
    copy->get_Item(j, &copyItem);
    SmartPtrIID<IInputParameter, &IID_IInputParameter> own(ownItem.Get());
    SmartPtrIID<IInputParameter, &IID_IInputParameter> target(copyItem.Get());
    if (!own || !target) continue;
    {
      SmartPtr<IUnknown> source;
      own->get_Source(&source);
      target->put_Source(source.Get());
    }
    {
      SmartPtr<IUnknown> property;
      own->get_Property2(&property);
      target->put_Property2(property.Get());
    }
    {
      SmartPtr<IUnknown> property;
      own->get_Property1(&property);
      target->put_Property1(property.Get());
    }
  }
}
