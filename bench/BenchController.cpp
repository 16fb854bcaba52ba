/*
 * Implements the bench controller's interface table and its calls. Create builds the object, sets
 * its axis count and makes the one position vector that get_Position hands back, and the
 * destructor releases that vector. Move adds to the count with relaxed order and then raises the
 * entered flag with release order, so a thread that sees the flag through an acquire load also
 * sees the count that goes with it.
 */
#include "BenchController.h"

#include "HostComponents.h"

const InterfaceMapEntry<CBenchController>* CBenchController::InterfaceMap() {
  static const InterfaceMapEntry<CBenchController> kMap[] = {
      INTERFACE_ENTRY(CBenchController, IMotionControl),
      INTERFACE_ENTRY(CBenchController, IController),
      INTERFACE_ENTRY(CBenchController, IProgrammableController),
      INTERFACE_MAP_END,
  };
  return kMap;
}

// If CreateDBLVector returns null, the controller is still returned, with no vector, and
// get_Position then reports E_FAIL.
CBenchController* CBenchController::Create(SHORT axisCount) {
  CBenchController* controller = new CBenchController();
  controller->m_AxisCount = axisCount;
  controller->m_Positions = BASEObject::CreateDBLVector();
  if (controller->m_Positions) controller->m_Positions->put_Count(axisCount);
  return controller;
}

CBenchController::~CBenchController() {
  if (m_Positions) m_Positions->Release();
}

LONG CBenchController::get_AxisCount(SHORT* count) {
  if (count) *count = m_AxisCount;
  return S_OK;
}

LONG CBenchController::Move(SHORT, IDblVector*, LONG, LONG* result) {
  if (result) *result = 0;
  m_Moves.fetch_add(1, std::memory_order_relaxed);
  m_MoveEntered.store(true, std::memory_order_release);
  return S_OK;
}

LONG CBenchController::Jog(SHORT, IDblVector*, LONG* result) {
  if (result) *result = 0;
  return S_OK;
}

LONG CBenchController::Home(SHORT, SHORT, LONG* result) {
  if (result) *result = 0;
  return S_OK;
}

LONG CBenchController::Stop(SHORT) { return S_OK; }

// A null out pointer gets E_POINTER and takes no reference. Otherwise *position is always written,
// so the caller gets null together with E_FAIL when no vector was made.
LONG CBenchController::get_Position(IDblVector** position) {
  if (!position) return E_POINTER;
  if (m_Positions) m_Positions->AddRef();
  *position = m_Positions;
  return m_Positions ? S_OK : E_FAIL;
}

LONG CBenchController::get_AxisStatus(SHORT, LONG* status) {
  if (status) *status = AXISSTATUS_ENABLED | AXISSTATUS_HOMED;
  return S_OK;
}

LONG CBenchController::EnableAxis(SHORT, LONG) { return S_OK; }

LONG CBenchController::get_State(SHORT* state) {
  if (state) *state = CONTROLLERSTATE_READY;
  return S_OK;
}
