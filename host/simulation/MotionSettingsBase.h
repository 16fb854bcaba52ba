// CMotionSettingsBase: the "MotionSettingsBase" component, the settings
// object of the steps that only select axes (stop, verify, initialise). It
// holds the axis mask (IMotionSettingsBase::get_AxisMask, set through
// IMotionSettingsEdit), is saved with its step (IDataPersist; layout in
// AxisMaskSetting.h) and names itself through IObjectInfo.
//
// Threads: any thread; the mask is atomic.
#pragma once

#include "AxisMaskSetting.h"
#include "CObject.h"
#include "HostMotion.h"
#include "MotionInterfaces.h"
#include "ObjectInfoImpl.h"
#include "Streams.h"

class CMotionSettingsBase final : public CObject<CMotionSettingsBase>,
                                  public IObjectInfoImpl<CMotionSettingsBase>,
                                  public IMotionSettingsBase,
                                  public IMotionSettingsEdit,
                                  public IDataPersist {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMotionSettingsBase>* InterfaceMap();

  // IMotionSettingsBase
  LONG get_AxisMask(SHORT* mask) override;

  // IMotionSettingsEdit; nothing prepares this object, so both counts are 0.
  LONG put_AxisMask(SHORT mask) override;
  LONG get_PrepareCount(LONG kind, LONG* calls, LONG* callsWithoutController) override;

  // IDataPersist; the mode word is not needed.
  LONG Save(IDataStream* stream, LONG mode) override;
  LONG Load(IDataStream* stream, LONG mode) override;

 private:
  AxisMaskSetting m_AxisMask;
};
