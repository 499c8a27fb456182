// The UI Automation stand-in out of process: a local COM server of CUIAutomation8 and
// CUIAutomation over the real windows, so that every call of the recorder crosses into
// this process through the proxies of uia_proxy.dll, and a recorder whose provider dies
// meets what COM answers then. Registered only in the tests' own Wine prefix, where
// uia_standin_remote.dll, the classes' in-process server, hands out these class objects.
#include <memory>

#include "tests/windows/standin/window_tree.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  const auto tree = std::make_shared<rec::test::WindowTree>();
  const std::pair<CLSID, bool> classes[] = {{__uuidof(CUIAutomation8), true}, {__uuidof(CUIAutomation), false}};
  DWORD cookies[2] = {};
  int registered = 0;
  for (const auto& [clsid, eight] : classes) {
    IClassFactory* factory = rec::test::newDoubleFactory(tree, eight, /*waitOutHangs=*/true);
    if (SUCCEEDED(CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookies[registered])))
      ++registered;
    factory->Release();
  }
  // Ends once its clients let go of everything they had (the factories stay counted).
  const long idle = rec::test::liveDoubleObjects();
  bool served = false;
  for (;;) {
    Sleep(250);
    const long live = rec::test::liveDoubleObjects();
    if (live > idle) served = true;
    else if (served) break;
  }
  for (int i = 0; i < registered; ++i) CoRevokeClassObject(cookies[i]);
  CoUninitialize();
  return 0;
}
