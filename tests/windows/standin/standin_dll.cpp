// The UI Automation double over the real windows, as an in-process COM server for
// CUIAutomation8 and CUIAutomation. Registered only in the tests' own Wine prefix.
#include <memory>

#include "tests/windows/standin/window_tree.h"

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  bool eight = false;
  if (clsid == __uuidof(CUIAutomation8))
    eight = true;
  else if (clsid != __uuidof(CUIAutomation))
    return CLASS_E_CLASSNOTAVAILABLE;
  IClassFactory* factory =
      rec::test::newDoubleFactory(std::make_shared<rec::test::WindowTree>(), eight, /*waitOutHangs=*/true);
  const HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

// The recorder keeps its automation object until it ends.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
