#include "platform/windows/process_integrity.h"

namespace rec {
namespace {

struct OwnedHandle {
  HANDLE handle = nullptr;
  OwnedHandle() = default;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (handle) CloseHandle(handle);
  }
};

}  // namespace

std::optional<DWORD> processIntegrityLevel(DWORD processId) noexcept {
  OwnedHandle process;
  process.handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  OwnedHandle token;
  if (!process.handle || !OpenProcessToken(process.handle, TOKEN_QUERY, &token.handle)) return std::nullopt;
  // A label: the structure and the SID behind it.
  alignas(TOKEN_MANDATORY_LABEL) unsigned char buffer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!GetTokenInformation(token.handle, TokenIntegrityLevel, buffer, sizeof buffer, &size)) return std::nullopt;
  PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
  if (!sid || !IsValidSid(sid) || *GetSidSubAuthorityCount(sid) == 0) return std::nullopt;
  return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
}

}  // namespace rec
