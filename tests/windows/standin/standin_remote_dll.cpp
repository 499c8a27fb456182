// The in-process server of CUIAutomation8 and CUIAutomation for the stand-in out of
// process: the recorder asks for an in-process class, as it does of UI Automation; this
// hands it the class object of uia_standin_server.exe, which COM starts.
#include <windows.h>
#include <uiautomationclient.h>

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != __uuidof(CUIAutomation8) && clsid != __uuidof(CUIAutomation)) return CLASS_E_CLASSNOTAVAILABLE;
  return CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
