// CMotionSettings: the "MotionSettings" component, the settings object of
// the steps that home, move or jog. It selects the axes a step acts on
// (IMotionSettingsBase::get_AxisMask, set through IMotionSettingsEdit) and
// is handed the controller before homing and moving, which it counts. It is
// saved with its step (IDataPersist; layout in AxisMaskSetting.h) and names
// itself through IObjectInfo.
//
// Threads: get_AxisMask, PrepareHome and PrepareMove are called on a step's
// worker thread for the asynchronous steps, everything else on the host's
// thread; the mask and the counts are atomic.
#pragma once

#include <atomic>

#include "AxisMaskSetting.h"
#include "CObject.h"
#include "HostMotion.h"
#include "MotionInterfaces.h"
#include "ObjectInfoImpl.h"
#include "Streams.h"

class CMotionSettings final : public CObject<CMotionSettings>,
                              public IObjectInfoImpl<CMotionSettings>,
                              public IMotionSettings,
                              public IMotionSettingsEdit,
                              public IDataPersist {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CMotionSettings>* InterfaceMap();

  // IMotionSettingsBase
  LONG get_AxisMask(SHORT* mask) override;

  // IMotionSettings
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG Reserved9() override { return E_NOTIMPL; }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG Reserved11() override { return E_NOTIMPL; }
  LONG Reserved12() override { return E_NOTIMPL; }
  // Both count the call and return 0; the controller may be null and is not
  // kept.
  LONG PrepareHome(IMotionControl* controller) override;
  LONG PrepareMove(IMotionControl* controller) override;

  // IMotionSettingsEdit
  LONG put_AxisMask(SHORT mask) override;
  LONG get_PrepareCount(LONG kind, LONG* calls, LONG* callsWithoutController) override;

  // IDataPersist; the mode word is not needed.
  LONG Save(IDataStream* stream, LONG mode) override;
  LONG Load(IDataStream* stream, LONG mode) override;

 private:
  struct PrepareCounter {
    std::atomic<LONG> calls{0};
    std::atomic<LONG> withoutController{0};
    void Count(IMotionControl* controller) {
      calls.fetch_add(1);
      if (!controller) withoutController.fetch_add(1);
    }
  };

  AxisMaskSetting m_AxisMask;
  PrepareCounter m_PrepareHome;
  PrepareCounter m_PrepareMove;
};
