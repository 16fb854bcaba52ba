// CheckSeparator: path separators written the one way the module uses.
#include "ValueConversion.h"

LONG CheckSeparator(tagREFString text) {
  if (text.m_Length <= 0 || !text.m_Text) return E_FAIL;
  // The view is read-only by type only: callers pass text they own and want
  // changed in place (a work buffer or a string's own characters), so the
  // const of the view's pointer is cast away here on purpose.
  wchar_t* characters = const_cast<wchar_t*>(text.m_Text);
  for (LONG i = 0; i < text.m_Length; ++i) {
    if (characters[i] == L'\\') characters[i] = L'/';
  }
  return S_OK;
}
