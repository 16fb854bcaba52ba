/*
 * Implements the MotionSettings component: it registers the component by name, exposes its
 * interfaces, and forwards mask access and persistence to an AxisMaskSetting while counting
 * prepare calls.
 */
#include "MotionSettings.h"

#include "HostComponentRegistry.h"

HOST_COMPONENT(L"MotionSettings", CMotionSettings);

// 14 is the character count of the name.
template <>
tagREFString IObjectInfoImpl<CMotionSettings>::m_ObjectName = {14, L"MotionSettings"};

const InterfaceMapEntry<CMotionSettings>* CMotionSettings::InterfaceMap() {
  static const InterfaceMapEntry<CMotionSettings> kMap[] = {
      INTERFACE_ENTRY(CMotionSettings, IMotionSettings),
      INTERFACE_ENTRY(CMotionSettings, IMotionSettingsBase),
      INTERFACE_ENTRY(CMotionSettings, IMotionSettingsEdit),
      INTERFACE_ENTRY(CMotionSettings, IObjectInfo),
      INTERFACE_ENTRY(CMotionSettings, IDataPersist),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMotionSettings::get_AxisMask(SHORT* mask) {
  if (!mask) return E_POINTER;
  *mask = m_AxisMask.Get();
  return S_OK;
}

LONG CMotionSettings::PrepareHome(IMotionControl* controller) {
  m_PrepareHome.Count(controller);
  return S_OK;
}

LONG CMotionSettings::PrepareMove(IMotionControl* controller) {
  m_PrepareMove.Count(controller);
  return S_OK;
}

LONG CMotionSettings::put_AxisMask(SHORT mask) {
  m_AxisMask.Set(mask);
  return S_OK;
}

LONG CMotionSettings::get_PrepareCount(LONG kind, LONG* calls, LONG* callsWithoutController) {
  const PrepareCounter* counter;
  // Only the two prepare kinds are known; any other kind is rejected before anything is written.
  // Null output pointers are skipped.
  if (kind == MOTIONPREPARE_HOME) {
    counter = &m_PrepareHome;
  } else if (kind == MOTIONPREPARE_MOVE) {
    counter = &m_PrepareMove;
  } else {
    return E_INVALIDARG;
  }
  // The two counts are loaded separately, not as one snapshot.
  if (calls) *calls = counter->calls.load();
  if (callsWithoutController) *callsWithoutController = counter->withoutController.load();
  return S_OK;
}

// The mode word is ignored; the status codes are those of AxisMaskSetting::Save and Load.
LONG CMotionSettings::Save(IDataStream* stream, LONG) { return m_AxisMask.Save(stream); }

LONG CMotionSettings::Load(IDataStream* stream, LONG) { return m_AxisMask.Load(stream); }
