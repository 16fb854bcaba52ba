// Marks the few names the module exports; everything else is hidden.
#pragma once

#define MODULE_EXPORT __attribute__((visibility("default")))
