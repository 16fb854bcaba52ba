/*
 * Moves values between host DblVector objects and std::vector<double>, one entry at a time through
 * get_Item or put_Item.
 */
#include "DblVectorAccess.h"

#include "HostObjectFactory.h"

LONG ReadDblVector(IDblVector* vector, size_t limit, std::vector<double>* values, bool* truncated) {
  values->clear();
  *truncated = false;
  if (!vector) return E_POINTER;
  LONG count = 0;
  LONG status = vector->get_Count(&count);
  if (status < 0) return status;
  // A negative count is treated as a failure, not as an empty vector.
  if (count < 0) return E_FAIL;
  size_t wanted = static_cast<size_t>(count);
  // Only the first limit entries are read: a count of 10 with limit 4 reads entries 0 to 3 and
  // sets *truncated.
  if (wanted > limit) {
    wanted = limit;
    *truncated = true;
  }
  values->reserve(wanted);
  for (size_t j = 0; j < wanted; ++j) {
    double value = 0.0;
    status = vector->get_Item(static_cast<LONG>(j), &value);
    if (status < 0) {
      values->clear();
      *truncated = false;
      return status;
    }
    values->push_back(value);
  }
  return S_OK;
}

IDblVector* NewDblVector(const std::vector<double>& values) {
  IDblVector* vector = static_cast<IDblVector*>(CreateHostComponent(L"DblVector", IID_IDblVector));
  if (!vector) return nullptr;
  LONG status = vector->put_Count(static_cast<LONG>(values.size()));
  for (size_t i = 0; status >= 0 && i < values.size(); ++i) {
    status = vector->put_Item(static_cast<LONG>(i), values[i]);
  }
  // A failing put_Count or put_Item releases the new vector, so the caller gets null and owns
  // nothing.
  if (status < 0) {
    vector->Release();
    return nullptr;
  }
  return vector;
}
