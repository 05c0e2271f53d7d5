// The failure message of the signature check, in the user's UI language.
#pragma once

#include "win32/types.h"

struct SignatureMessage {
  const WCHAR* caption;
  const WCHAR* text;  // one %s: the file path and name
};

// By primary language (the low 10 bits of a LANGID); English for every language without texts
// of its own.
const SignatureMessage& SignatureMessageFor(WORD primaryLanguage);
