/*
 * Implements the MotionSettingsBase component: it registers the component by name, exposes its
 * interfaces, and forwards the mask and its persistence to an AxisMaskSetting.
 */
#include "MotionSettingsBase.h"

#include "HostComponentRegistry.h"

HOST_COMPONENT(L"MotionSettingsBase", CMotionSettingsBase);

// 18 is the character count of the name.
template <>
tagREFString IObjectInfoImpl<CMotionSettingsBase>::m_ObjectName = {18, L"MotionSettingsBase"};

const InterfaceMapEntry<CMotionSettingsBase>* CMotionSettingsBase::InterfaceMap() {
  static const InterfaceMapEntry<CMotionSettingsBase> kMap[] = {
      INTERFACE_ENTRY(CMotionSettingsBase, IMotionSettingsBase),
      INTERFACE_ENTRY(CMotionSettingsBase, IMotionSettingsEdit),
      INTERFACE_ENTRY(CMotionSettingsBase, IObjectInfo),
      INTERFACE_ENTRY(CMotionSettingsBase, IDataPersist),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CMotionSettingsBase::get_AxisMask(SHORT* mask) {
  if (!mask) return E_POINTER;
  *mask = m_AxisMask.Get();
  return S_OK;
}

LONG CMotionSettingsBase::put_AxisMask(SHORT mask) {
  m_AxisMask.Set(mask);
  return S_OK;
}

LONG CMotionSettingsBase::get_PrepareCount(LONG kind, LONG* calls, LONG* callsWithoutController) {
  // Kinds are checked as in CMotionSettings, so an unknown kind fails the same way on both; known
  // kinds always report zero calls.
  if (kind != MOTIONPREPARE_HOME && kind != MOTIONPREPARE_MOVE) return E_INVALIDARG;
  if (calls) *calls = 0;
  if (callsWithoutController) *callsWithoutController = 0;
  return S_OK;
}

// The mode word is ignored; both return the AxisMaskSetting status.
LONG CMotionSettingsBase::Save(IDataStream* stream, LONG) { return m_AxisMask.Save(stream); }

LONG CMotionSettingsBase::Load(IDataStream* stream, LONG) { return m_AxisMask.Load(stream); }
