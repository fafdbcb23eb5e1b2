#pragma once
#include "KErrorCodes.h"
#include "KMethodGuard.h"

// An input that would make a broken site: the message says which and why.
#define KSITE_REFUSE(message) K_ERROR_MSG((message), KE_INVALID_PARAMETER)
