/*
 * Looks up the bcrypt.dll functions at run time into one table that the first caller fills and all
 * threads share. BoundCngEntryPoints returns the table even when lookups failed, so callers ask
 * Complete before they call through it.
 */
#include "cng.h"

#include "windows.h"

#include <atomic>
#include <mutex>

namespace qvseal {
namespace {

CngEntryPoints g_entryPoints;
std::atomic<bool> g_notBound{true};
// A static lock: it exists whatever happened at load time.
std::mutex g_bindLock;

template <typename Pointer>
void Bind(HMODULE module, const char* name, Pointer& pointer) {
  pointer = qv::modules::Proc<Pointer>(module, name);
}

void BindAll() {
  g_entryPoints = {};
  HMODULE module = LoadLibraryW(u"bcrypt.dll");
  Bind(module, "BCryptOpenAlgorithmProvider", g_entryPoints.OpenAlgorithmProvider);
  Bind(module, "BCryptCloseAlgorithmProvider", g_entryPoints.CloseAlgorithmProvider);
  Bind(module, "BCryptSetProperty", g_entryPoints.SetProperty);
  Bind(module, "BCryptGetProperty", g_entryPoints.GetProperty);
  Bind(module, "BCryptGenerateSymmetricKey", g_entryPoints.GenerateSymmetricKey);
  Bind(module, "BCryptDestroyKey", g_entryPoints.DestroyKey);
  Bind(module, "BCryptEncrypt", g_entryPoints.Encrypt);
  Bind(module, "BCryptDecrypt", g_entryPoints.Decrypt);
}

}  // namespace

bool CngEntryPoints::Complete() const {
  return OpenAlgorithmProvider && CloseAlgorithmProvider && SetProperty && GetProperty && GenerateSymmetricKey &&
         DestroyKey && Encrypt && Decrypt;
}

const CngEntryPoints& BoundCngEntryPoints() {
  if (g_notBound.load(std::memory_order_acquire)) {
    std::lock_guard guard(g_bindLock);
    // Another thread may have filled the table while this one waited for the lock, which already
    // orders the two, so a relaxed load is enough.
    if (g_notBound.load(std::memory_order_relaxed)) {
      BindAll();
      // Stored last, because a thread that reads false skips the lock and must find the pointers
      // written.
      g_notBound.store(false, std::memory_order_release);
    }
  }
  return g_entryPoints;
}

}  // namespace qvseal
