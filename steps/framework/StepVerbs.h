// The verbs that steps offer the user interface, and the actions behind them.
//
// Every verb list starts with "Run", "Edit" and a separator; a step's own
// verbs follow. GetVerbs hands out a new host "UIVerbCollection" each time.
// Threads: the host's (user-interface) thread.
#pragma once

#include "UserInterface.h"

// Action numbers.
const LONG VERBACTION_SEPARATOR = 2;
const LONG VERBACTION_EDIT = 3;
const LONG VERBACTION_RUN = 8;
// The taught steps' "Train" / "TrainReference".
const LONG VERBACTION_TRAIN = 101;
// The Initialize step's operations; also 100 + its "RunMethod" choice.
const LONG VERBACTION_INIT = 100;
const LONG VERBACTION_INIT_AND_HOME = 101;
const LONG VERBACTION_ENABLE = 102;
const LONG VERBACTION_DISABLE = 103;
const LONG VERBACTION_SHUTDOWN = 104;
const LONG VERBACTION_RESET = 105;
const LONG VERBACTION_STATUS = 106;

// One verb of a list: its text (null for a separator) and action number.
struct StepVerb {
  const wchar_t* name;
  LONG action;
};

// GetVerbs of a step: a new host verb collection holding "Run" (8),
// "Edit" (3), a separator (2) and then the step's own verbs, in order,
// written to *verbs with one reference. E_INVALIDARG for a null verbs; a
// failure status with *verbs null when no collection, name string or verb
// can be created.
LONG CreateStepVerbs(const StepVerb* ownVerbs, LONG ownCount, IUIVerbCollection** verbs);

// DoAction of a taught step: VERBACTION_TRAIN teaches the step and gives
// Train's status when it is a failure (a teach that did not happen, or
// stopped part way, is not reported as done), else 0; any other action does
// nothing and is returned as it is.
template <class Step>
LONG DoTaughtStepAction(Step& step, LONG action) {
  if (action != VERBACTION_TRAIN) return action;
  LONG status = step.Train();
  return status < 0 ? status : S_OK;
}
