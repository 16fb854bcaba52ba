/*
 * Converts between host double vectors and std::vector, and reads a simulated controller's
 * positions and command log into plain containers that tests can compare.
 */
#include "SimulatedMotion.h"

#include "HostComponents.h"
#include "SmartPtr.h"
#include "TextOf.h"

IDblVector* NewDblVector(const std::vector<double>& values) {
  IDblVector* vector = BASEObject::CreateDBLVector();
  if (!vector) return nullptr;
  // The count is set first so every index written below exists; if that fails the new vector is
  // released and null returned.
  if (vector->put_Count(static_cast<LONG>(values.size())) < 0) {
    vector->Release();
    return nullptr;
  }
  for (size_t i = 0; i < values.size(); ++i) vector->put_Item(static_cast<LONG>(i), values[i]);
  return vector;
}

std::vector<double> DblVectorValues(IDblVector* vector) {
  std::vector<double> values;
  LONG count = 0;
  if (!vector || vector->get_Count(&count) < 0) return values;
  for (LONG i = 0; i < count; ++i) {
    double value = 0.0;
    // A failing get_Item still adds an entry, left at 0.0, so the result has one entry per
    // reported index.
    vector->get_Item(i, &value);
    values.push_back(value);
  }
  return values;
}

std::vector<double> ControllerPositions(IMotionControl* controller) {
  IDblVector* position = nullptr;
  if (!controller || controller->get_Position(&position) < 0) return {};
  // Owns the vector get_Position handed out while its entries are copied.
  SmartPtrAttach<IDblVector> held(position);
  return DblVectorValues(position);
}

std::vector<std::wstring> ControllerCalls(ISimulatedController* controller) {
  std::vector<std::wstring> calls;
  LONG count = 0;
  if (!controller || controller->GetCallCount(&count) < 0) return calls;
  for (LONG i = 0; i < count; ++i) {
    IString* entry = nullptr;
    // Entries are read by index, from 0 up to the count the controller reported.
    controller->GetCall(i, &entry);
    calls.push_back(TakeText(entry));
  }
  return calls;
}
