// Every step class of the module.
#pragma once

#include "MCHomeStep.h"
#include "MCMoveStep.h"
#include "MCMoveOffsetStep.h"
#include "MCPosition.h"
#include "MCVerifyPos.h"
#include "MCInitialize.h"
#include "MCRunProgram.h"
#include "MCCarriageMapStep.h"
#include "MCScannerReadStep.h"
#include "MCScannerWriteStep.h"
#include "MCJog.h"
#include "MCStop.h"
