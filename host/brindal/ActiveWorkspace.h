// CActiveWorkspace: the "ActiveWorkspace" component, the file the host has
// open. This host keeps no workspace files of its own: the open file is the
// one named by the environment variable MOTIONSTEPS_WORKSPACE (UTF-8), read
// when the instance is created; none when it is unset or empty.
//
// It answers IFileArchive: get_Path and Flush; the other slots are not
// implemented. An instance never changes after creation, so any thread may
// call it.
#pragma once

#include <string>

#include "CObject.h"
#include "UserInterface.h"

class CActiveWorkspace final : public CObject<CActiveWorkspace>, public IFileArchive {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CActiveWorkspace>* InterfaceMap();

  // Reads MOTIONSTEPS_WORKSPACE. E_FAIL when memory runs out.
  LONG FinalConstruct() override;

  // Slot 3. The open file's full path as a new host string: S_OK, or an
  // empty string and S_FALSE when no file is open. E_FAIL when no string
  // can be made.
  LONG get_Path(IString** path) override;
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  // Slot 8. Nothing is pending: S_OK.
  LONG Flush() override { return S_OK; }

 private:
  std::wstring m_Path;
};
