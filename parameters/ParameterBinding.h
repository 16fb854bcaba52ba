// Binding a component's references against a context collection: its
// declared inputs and its bound parameters. Both walk host bindings
// (IInputParameter) and call Bind on every source that is a collection
// moniker, with the context's INamedCollection (null when the context has
// none). Nothing is reported: a binding or moniker that fails is passed over
// and both functions return 0.
//
// Threads: the host's thread, while the component is not running.
#pragma once

#include "Unknown.h"

// Binds every declared input of inputs (an IInputParameters).
LONG ParameterBindInputs(IUnknown* inputs, IUnknown* context);

// Binds every parameter of parameters (an IParameters) whose descriptor is a
// binding.
LONG ParameterBindParameterDescriptors(IUnknown* parameters, IUnknown* context);
