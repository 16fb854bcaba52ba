// The names of the derived interface identifiers, in the order in which the
// framework computes them: the framework interfaces first, the motion group
// last. Each module that includes this list derives its own copies.
#pragma once

#define FRAMEWORK_INTERFACE_IDS(X) \
  X(ISimpleCollection)             \
  X(INamedCollection)              \
  X(ISuperCollection)              \
  X(IComponentCollection)          \
  X(IComponentString)              \
  X(IString)                       \
  X(ICreatableString)              \
  X(IVariant)                      \
  X(IDblVector)                    \
  X(IObjectInfo)                   \
  X(IParameters)                   \
  X(IParametersCreatable)          \
  X(IInputParameters)              \
  X(IInputParameter)               \
  X(ICollectionMoniker)            \
  X(IBindableObject)               \
  X(IReplicableObject)             \
  X(IDataPersist)                  \
  X(IDataStream)                   \
  X(IFolderStream)                 \
  X(IXMLStream)                    \
  X(ICSVStream)                    \
  X(IFileArchive)                  \
  X(IRegistry)                     \
  X(IRegistryEx)                   \
  X(IUILineDisplayable)            \
  X(IUIPropertyPageSpecify)        \
  X(IUIVerb)                       \
  X(IUIVerbCollection)             \
  X(IUIVerbCollectionSpecify)      \
  X(IPoint)

#define MOTION_INTERFACE_IDS(X) \
  X(ICarriage)                  \
  X(IMotionSettings)            \
  X(IMotionSettingsBase)        \
  X(IMotionControl)             \
  X(IProgrammableController)    \
  X(IStep)                      \
  X(IMCScanner)                 \
  X(IMCScannerWrite)            \
  X(IController)                \
  X(IStepResult)
