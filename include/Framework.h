// Everything a component of the framework needs to talk to the others.
#pragma once

#include "ComponentCollection.h"
#include "ComponentTypes.h"
#include "Collections.h"
#include "Geometry.h"
#include "Inputs.h"
#include "InterfaceIds.h"
#include "MotionInterfaces.h"
#include "Registry.h"
#include "StepInterfaces.h"
#include "Streams.h"
#include "StringsAndVariants.h"
#include "Unknown.h"
#include "UserInterface.h"
