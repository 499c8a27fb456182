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

// Owns one VARIANT, cleared on destruction.
class Variant {
 public:
  Variant() { VariantInit(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&value_); }

  VARIANT* out() {
    VariantClear(&value_);
    return &value_;
  }
  [[nodiscard]] const VARIANT& get() const { return value_; }

 private:
  VARIANT value_;
};

// Owns one SAFEARRAY.
class SafeArray {
 public:
  SafeArray() = default;
  explicit SafeArray(SAFEARRAY* array) : value_(array) {}
  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  ~SafeArray() {
    if (value_) SafeArrayDestroy(value_);
  }
  [[nodiscard]] SAFEARRAY* get() const { return value_; }

 private:
  SAFEARRAY* value_ = nullptr;
};

}  // namespace rec
