#pragma once
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <string>

#include "platform/windows/wide_text.h"

namespace rec {

template <class T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

// Owns one BSTR; get() hands out the slot for an [out] BSTR parameter.
class Bstr {
 public:
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(value_); }

  BSTR* out() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  [[nodiscard]] std::string utf8() const {
    return value_ ? fromWide(std::wstring_view(value_, SysStringLen(value_))) : std::string();
  }

 private:
  BSTR value_ = nullptr;
};

}  // namespace rec
