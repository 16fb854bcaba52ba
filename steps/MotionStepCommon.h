// What the motion steps share: their motion-settings object, the
// "MotionControl" input and the controller behind it, the axis-selection
// rules, locating, reading and writing the steps' own parameters, the position capture of
// the taught steps, and the folder-stream layout of a step with its settings.
//
// Axis selection. A step's axis mask is the 16-bit signed value its settings
// object reports (IMotionSettingsBase::get_AxisMask); the caller presets it
// (-1, every axis; the Move step's Execute presets 7) and the preset stands
// when there is no settings object or nothing is written. Axis i (0-based)
// is selected when i is below 32 and bit i of the mask, sign-extended to 32
// bits, is set: a negative mask also selects axes 16 to 31. The selected
// axes, taken in ascending order, are numbered j = 0, 1, 2 ... (selection
// order); vectors sent to the controller and the per-axis parameter families
// of the taught steps ("PositionAxisK", "OffsetAxisK", "ReferenceK") follow
// that order, member K belonging to the K-th selected axis. A family has
// MOTION_FAMILY_SIZE members.
//
// Threads. Everything here may run on the host's thread or on an
// asynchronous step's worker thread. Nothing here takes a lock of its own:
// the parameter collection and the host objects guard themselves.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "Collections.h"
#include "InputParametersImpl.h"
#include "Inputs.h"
#include "MotionInterfaces.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "Streams.h"

// Members per parameter family ("PositionAxis1".."PositionAxis8", ...).
const LONG MOTION_FAMILY_SIZE = 8;
// Axes a 16-bit mask can reach through its sign extension.
const LONG MOTION_MASK_AXES = 32;
// The mask that selects every axis.
const SHORT AXISMASK_ALL = -1;

// Settings components and the interface each step keeps its settings as.
extern const wchar_t kMotionSettingsComponent[];      // "MotionSettings", IMotionSettings
extern const wchar_t kMotionSettingsBaseComponent[];  // "MotionSettingsBase", IMotionSettingsBase

// Axis selection ----------------------------------------------------------------

// The mask sign-extended to 32 bits: bit i selects axis i.
inline uint32_t AxisSelectionBits(SHORT mask) {
  return static_cast<uint32_t>(static_cast<int32_t>(mask));
}

// True when axis is selected by mask.
inline bool IsAxisSelected(SHORT mask, LONG axis) {
  return axis >= 0 && axis < MOTION_MASK_AXES && ((AxisSelectionBits(mask) >> axis) & 1u) != 0;
}

// The number of selected axes (32 for -1), whatever the controller has.
LONG SelectedAxisCount(SHORT mask);

// The number of axes a step looks at: axes 0 to count-1, at most 32.
inline LONG AxesToVisit(LONG count) {
  if (count < 0) return 0;
  return count < MOTION_MASK_AXES ? count : MOTION_MASK_AXES;
}

// mask without the axes whose bits are set in excluded (32-bit, bit i =
// axis i). A 16-bit mask reaches axes 16 to 31 only through its sign bit:
// excluding any of them clears bit 15, which leaves out axes 15 to 31
// together. The steps exclude a tail of the selection (every selected axis
// from some place in selection order up to the controller's axis count), so
// among the controller's axes the result selects a leading part of the
// selection order of mask, and the entries of a vector built for mask still
// belong to the same axes.
SHORT AxisMaskWithout(SHORT mask, uint32_t excluded);

// The settings object ------------------------------------------------------------

// A new settings component (component, as *iid), or null. Null is a step
// without settings (it runs every axis) only when the host lacks the
// component (HostLacksComponent: E_FAIL); any other failure of the host is a
// missed host object, so a FinalConstruct creates the settings inside its
// HostCreationCheck and a step whose settings the host failed to make is
// not made.
IUnknown* CreateMotionSettings(const wchar_t* component, const IID& iid);

// The axis mask of settings (any settings object; null allowed): preset,
// replaced by what get_AxisMask writes.
SHORT ReadAxisMask(IUnknown* settings, SHORT preset);

// The settings' IMotionSettings side, or null when settings is null or only
// an IMotionSettingsBase.
IMotionSettings* MotionSettingsOf(IUnknown* settings);

// The controller -------------------------------------------------------------------

// Declares the step's input 0, "MotionControl", accepting IID_IMotionControl,
// flags 0. Nothing is declared without an inputs object.
LONG RegisterMotionControlInput(IInputParameters* inputs);

// The controller bound to input 0, with one reference, or null when the
// input yields nothing or an object without IMotionControl. The bound object
// itself is released before this returns; the caller releases the result
// before its own call returns.
IMotionControl* GetMotionController(IInputParameters* inputs);

// The controller's current positions (get_Position) into *positions, with
// one reference: 0, or the controller's failure, or E_FAIL when it answers
// success without a vector. *positions is null on every failure: a vector
// handed out together with a failure is released, never read.
LONG ReadControllerPositions(IMotionControl* controller, IDblVector** positions);

// Failures of a run ------------------------------------------------------------------

// The first failure among the statuses of the host calls a run makes. A run
// that goes on past a failed call (to stop or disable what it can, or to
// write the outputs it has) ends with that failure instead of success.
class RunFailures {
 public:
  // Notes status; returns it.
  LONG Note(LONG status) {
    if (status < 0 && m_First >= 0) m_First = status;
    return status;
  }
  bool Failed() const { return m_First < 0; }
  // The first failure noted, else status.
  LONG Or(LONG status) const { return m_First < 0 ? m_First : status; }

 private:
  LONG m_First = S_OK;
};

// Parameters --------------------------------------------------------------------------

// Which read of the parameter collection a step uses.
enum ParameterReadLock {
  PARAMETERREAD_LOCKING,  // get_ItemVariant
  PARAMETERREAD_NOLOCK,   // get_ItemVariantNOLOCK
};

// The value of parameter index as a double / integer; 0 when the read fails
// or gives no variant.
double ReadParameterDouble(IParameters* parameters, LONG index, ParameterReadLock lock);
LONG ReadParameterLong(IParameters* parameters, LONG index, ParameterReadLock lock);

// Stores a new variant holding value at index (the locking put_Item); the
// variant is made with CREFString::CreateVariant and put_Double / put_Long.
LONG WriteParameterDouble(IParameters* parameters, LONG index, double value);
LONG WriteParameterLong(IParameters* parameters, LONG index, LONG value);
// Stores a new variant made by IVCreate(value) at index (put_Item).
LONG WriteParameterInteger(IParameters* parameters, LONG index, LONG value);

// New variants for initial values: IVCreate of an integer, and a
// CREFString::CreateVariant given a double.
IVariant* NewIntegerValue(LONG value);
IVariant* NewRealValue(double value);

// Declares an input of the step being built (AddInput at the next index,
// accepting objects that answer iid); name is borrowed. Nothing to do
// without an inputs object (a host without that component). An input the
// inputs object refuses fails the HostCreationCheck of the step being built
// (NoteConstructionFailure), as a missing name already does: a step is not
// made without an input it is bound through.
LONG AddStepInput(IInputParameters* inputs, IString* name, const IID& iid);

// Appends one parameter inside the collection bracket (CollectionLock,
// AddNOLOCK, CollectionUnlock). value and descriptor are borrowed. A
// parameter that cannot be added fails the HostCreationCheck of the step
// being built (NoteConstructionFailure).
LONG AddStepParameter(IParameters* parameters, const wchar_t* name, IVariant* value,
                      IUnknown* descriptor, LONG flags);
// Appends the family names[0] .. names[7], each a new value from makeValue.
LONG AddStepParameterFamily(IParameters* parameters, const wchar_t* const names[], IVariant* (*makeValue)(),
                            LONG flags);

// A step's own parameters --------------------------------------------------------------
//
// A step adds its parameters in a fixed order and names each of them in a
// table of its own, names[i] being the parameter added i-th. The host may
// reorder the collection (IParameters::Sort) or rebuild it (a Load that
// replaces every parameter), so before an operation reads or writes a
// parameter it locates it: at its own index when the parameter there
// carries its name (one name comparison, no allocation), else at the lowest
// index that carries it. Names compare as the collection's lookup by name
// compares them: ASCII letters without regard to case, every other
// character exactly. A parameter that no index carries is missing; the
// operation then fails with STEPPARAMETER_MISSING before it sends a command
// or touches a parameter (except the Move offset step's "mcBad", which
// reports every failed run when it is there).
//
// A run locates its parameters once, at its start: a host that reorders the
// collection while a run is under way may still mislead that run.

// 0x80004005: the collection's own status for a name that it cannot find.
const LONG STEPPARAMETER_MISSING = E_FAIL;

// The names of a family of MOTION_FAMILY_SIZE members: prefix"1" .. prefix"8".
#define MOTION_FAMILY_NAMES(prefix) \
  prefix L"1", prefix L"2", prefix L"3", prefix L"4", prefix L"5", prefix L"6", prefix L"7", prefix L"8"

// The index at which parameters holds the parameter called name, which
// belongs at expected; -1 when no index holds it.
LONG LocateStepParameter(IParameters* parameters, LONG expected, const wchar_t* name);
// The same for a step's own collection, settled in one pass under the
// collection's guard when the parameter is at its own place.
template <class T, class I>
LONG LocateStepParameter(IParametersImpl<T, I>* parameters, LONG expected, const wchar_t* name) {
  if (parameters && parameters->NameAtOwnPlace(expected, name)) return expected;
  return LocateStepParameter(static_cast<IParameters*>(parameters), expected, name);
}

// Locates names[first] .. names[first + count - 1], each expected at its
// own place in names, into the same places of places. S_OK, or
// STEPPARAMETER_MISSING at the first one missing.
LONG LocateStepParameters(IParameters* parameters, const wchar_t* const names[], LONG first, LONG count,
                          LONG places[]);

// The same for a step's own collection: when every parameter is at its own
// place, which is the rule, one pass over the names settles it; otherwise
// each is looked for as above.
template <class T, class I>
LONG LocateStepParameters(IParametersImpl<T, I>* parameters, const wchar_t* const names[], LONG first, LONG count,
                          LONG places[]) {
  if (parameters && parameters->NamesAtOwnPlaces(names, first, count)) {
    for (LONG k = first; k < first + count; ++k) places[k] = k;
    return S_OK;
  }
  return LocateStepParameters(static_cast<IParameters*>(parameters), names, first, count, places);
}

// Locates every parameter of a step's table.
template <size_t N>
LONG LocateStepParameters(IParameters* parameters, const wchar_t* const (&names)[N], LONG (&places)[N]) {
  return LocateStepParameters(parameters, names, 0, static_cast<LONG>(N), places);
}
// The lengths of the names of a step's table, measured once.
template <size_t N>
struct StepParameterNameLengths {
  explicit StepParameterNameLengths(const wchar_t* const (&names)[N]) : table(names) {
    for (size_t k = 0; k < N; ++k) lengths[k] = static_cast<LONG>(wcslen(names[k]));
  }
  const wchar_t* const* table;
  LONG lengths[N];
};

// A step class locates its own table on every run: its names' lengths are
// measured on the first and kept (a table other than that first one is
// measured as it is compared).
template <class T, class I, size_t N>
LONG LocateStepParameters(IParametersImpl<T, I>* parameters, const wchar_t* const (&names)[N], LONG (&places)[N]) {
  static const StepParameterNameLengths<N> measured(names);
  const LONG* lengths = measured.table == names ? measured.lengths : nullptr;
  if (parameters && parameters->NamesAtOwnPlaces(names, lengths, 0, static_cast<LONG>(N))) {
    for (size_t k = 0; k < N; ++k) places[k] = static_cast<LONG>(k);
    return S_OK;
  }
  return LocateStepParameters(static_cast<IParameters*>(parameters), names, 0, static_cast<LONG>(N), places);
}

// Position capture ("Train") -------------------------------------------------------

// Stores entry i of positions, for every selected axis i below the vector's
// count, into the parameter at family[j] (j its place in selection order;
// family holds the located indexes of the family's members) as a new double
// variant with put_Item. Members past the family (j >= 8) are not stored.
// 0 when every store was made; else the first failure of the vector's
// get_Count or get_Item or of a store, where the capture stops (the members
// stored before it keep their new values). E_POINTER, nothing stored, for a
// null collection or vector.
LONG StoreSelectedPositions(IParameters* parameters, IDblVector* positions, SHORT mask, const LONG family[]);

// The whole capture of a taught step whose family is names[base] ..
// names[base + 7] of its table: the family is located first, then the
// controller's current position (get_Position), the mask of settings
// (preset -1), then StoreSelectedPositions. STEPPARAMETER_MISSING, nothing
// asked of the controller, when a member is missing; E_INVALIDARG without a
// controller; E_FAIL, with no parameter changed, when the controller
// supplies no position vector; else the status of StoreSelectedPositions
// (0, or the failure at which the capture stopped).
LONG CaptureTaughtPositions(IParameters* parameters, IInputParameters* inputs, IUnknown* settings,
                            const wchar_t* const names[], LONG base);

// Persistence -------------------------------------------------------------------------
//
// A step with a settings object stores the settings after its parameters:
// - folder stream: the parameters' entries, the inputs' entries, then the
//   object entry "MotionSettings" (IFolderStream::WriteObject);
// - XML stream: the parameters' elements (Params_SaveXML, compact), then a
//   child element "MotionSettings" into which the settings object saves
//   itself (IDataPersist::Save); the inputs are not part of the XML form.
// Loading reads the same entries back; the settings are loaded into the
// step's settings object (a folder stream may replace it by a new one).
//
// Threads: the settings object is read by a running step's worker without a
// lock of its own, so a step is not loaded while it runs: Load refuses.

// Name of the settings' object entry in a step's folder stream and of the
// settings' element in its XML form.
extern const wchar_t kMotionSettingsEntry[];  // "MotionSettings"

// Writes settings (null included) as the object entry "MotionSettings".
// The status is the stream's.
LONG WriteMotionSettingsEntry(IFolderStream* folder, IUnknown* settings);
// Reads the object entry "MotionSettings" into settings, which the stream
// may replace by a new object. The status is the stream's.
LONG ReadMotionSettingsEntry(IFolderStream* folder, SmartPtr<IUnknown>& settings);

// Writes settings as the child element "MotionSettings" of the element xml
// stands on, the settings saving themselves into it with mode. S_FALSE and
// nothing written when settings is null or does not save itself; else the
// first failing status of the stream or the settings' Save, or 0. An opened
// element is always closed.
LONG WriteMotionSettingsElement(IXMLStream* xml, IUnknown* settings, LONG mode);
// Loads settings from the child element "MotionSettings" of the element xml
// stands on. S_FALSE and nothing read when settings is null, does not load
// itself or there is no such element; else the failure to open it or the
// settings' Load status.
LONG ReadMotionSettingsElement(IXMLStream* xml, IUnknown* settings);

// Gives the settings object of the step copy (the one it answers
// IMotionSettingsBase with) the content of settings, through the settings'
// own persistence: settings save themselves into a new folder stream in
// memory (the host's "FolderStreamFile") and the copy's settings load
// themselves from it, so whatever the settings persist is carried. 0 when
// settings is null (nothing to carry) or the copy was loaded; E_FAIL when
// the copy has no settings object, either side does not persist itself or
// no stream can be had; a failing Save or Load status otherwise.
LONG ReplicateMotionSettings(IUnknown* settings, IUnknown* copy);

// IDataPersist::Save of a step with a settings object: a folder stream
// receives the step's parameters and inputs (InputParametersImpl::Save)
// and then the "MotionSettings" entry; an XML stream the parameters and then
// the "MotionSettings" element. The status is that of the parameters' save,
// or the settings' failure after it succeeded (the settings are not written
// after a failed parameters' save). Any other stream is not written to:
// E_NOTIMPL; no stream: E_POINTER.
template <class Step>
LONG SaveMotionStep(Step* step, IUnknown* settings, IDataStream* stream, LONG mode) {
  if (!stream) return E_POINTER;
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  if (folder) {
    LONG status = step->InputParametersImpl<Step, IParameters>::Save(stream, mode);
    if (status < 0) return status;
    LONG settingsStatus = WriteMotionSettingsEntry(folder, settings);
    return settingsStatus < 0 ? settingsStatus : status;
  }
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (xml) {
    LONG status = step->InputParametersImpl<Step, IParameters>::Save(stream, mode);
    if (status < 0) return status;
    LONG settingsStatus = WriteMotionSettingsElement(xml, settings, mode | PERSIST_COMPACT);
    return settingsStatus < 0 ? settingsStatus : status;
  }
  return E_NOTIMPL;
}

// IDataPersist::Load, the mirror image: parameters and inputs
// (InputParametersImpl::Load), then the "MotionSettings" entry or element,
// whose absence is not reported (the settings stay as they are); the status
// is that of the parameters' load, or the failure of the settings' after it
// succeeded. While a run is in progress (IStep::IsRunning) nothing is read
// and the result is E_FAIL; a stream of another kind gives E_NOTIMPL, no
// stream E_POINTER, nothing read.
template <class Step>
LONG LoadMotionStep(Step* step, SmartPtr<IUnknown>& settings, IDataStream* stream, LONG mode) {
  if (!stream) return E_POINTER;
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (!folder && !xml) return E_NOTIMPL;
  // A running worker reads the settings object without a lock.
  if (step->IsRunning() != 0) return E_FAIL;
  LONG status = step->InputParametersImpl<Step, IParameters>::Load(stream, mode);
  if (status < 0) return status;
  LONG settingsStatus = folder ? ReadMotionSettingsEntry(folder, settings) : ReadMotionSettingsElement(xml, settings);
  return settingsStatus < 0 && !FoundNothing(settingsStatus) ? settingsStatus : status;
}
