// The eight CNG entry points, bound from bcrypt.dll once per process.
#pragma once

#include "bcrypt.h"

namespace qvseal {

struct CngEntryPoints {
  decltype(&BCryptOpenAlgorithmProvider) OpenAlgorithmProvider;
  decltype(&BCryptCloseAlgorithmProvider) CloseAlgorithmProvider;
  decltype(&BCryptSetProperty) SetProperty;
  decltype(&BCryptGetProperty) GetProperty;
  decltype(&BCryptGenerateSymmetricKey) GenerateSymmetricKey;
  decltype(&BCryptDestroyKey) DestroyKey;
  decltype(&BCryptEncrypt) Encrypt;
  decltype(&BCryptDecrypt) Decrypt;

  bool Complete() const;
};

// Loads bcrypt.dll and looks the entry points up on the first call; a failed load is not tried
// again and the module is never freed.
const CngEntryPoints& BoundCngEntryPoints();

}  // namespace qvseal
