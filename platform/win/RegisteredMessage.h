#pragma once
// Window messages registered by name: the same name answers the same number for the life of the
// process, from 0xC000 up.

#include "platform/forms/Messages.h"

// 0 for an empty name.
UINT RegisterWindowMessage(const char* name);
