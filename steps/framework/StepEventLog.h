// The event-log line that a step writes when an exception escapes its work.
#pragma once

#include "StepInterfaces.h"

// Source flags of a step's exception line.
const LONG STEP_EXCEPTION_LINE_FLAGS = static_cast<LONG>(0x80000000u);

// Writes one line to the host's "EventLogGlobal" component, created anew for
// the call: the step's component name (from its IObjectInfo; empty when it
// has none) as the source and format filled with value as the text (at most
// 255 characters), then flushes the log when it is also an IFileArchive.
// Without a log component or host collection nothing is written. Every
// status is ignored and nothing is thrown. Any thread: the host's thread for
// synchronous steps, the worker thread for asynchronous ones.
void STEPWriteExceptionLine(IStep* step, const wchar_t* format, LONG value) noexcept;
