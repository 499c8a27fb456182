# Registers the UI Automation stand-in (uia_standin.dll) for CUIAutomation8 and
# CUIAutomation in the Wine prefix $WINEPREFIX, or takes it out again; or its variant out
# of process. Sourced by scripts/test-windows and scripts/demo-windows; the prefix is
# theirs alone.
standin_classes=("{e22ad333-b25f-460c-83d0-0581107395c9}" "{ff48dba4-60ef-4201-aa87-54103eef594e}")

standin_register() {  # DLL
  local dll reg
  dll=$(winepath -w "$1" 2>/dev/null) || return 1
  reg=$(mktemp --suffix=.reg)
  {
    printf 'REGEDIT4\n'
    for clsid in "${standin_classes[@]}"; do
      printf '\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\%s\\InprocServer32]\n' "$clsid"
      printf '@="%s"\n"ThreadingModel"="Both"\n' "${dll//\\/\\\\}"
    done
  } >"$reg"
  timeout 60 wine regedit /S "$(winepath -w "$reg")"
  local status=$?
  rm -f "$reg"
  return $status
}

# Out of process: uia_standin_remote.dll the classes' in-process server, which hands out
# the class objects of their local server uia_standin_server.exe, and the proxy/stub DLL
# of the interfaces it serves.
standin_register_remote() {  # REMOTE_DLL SERVER_EXE PROXY_DLL
  local dll server reg
  dll=$(winepath -w "$1" 2>/dev/null) && server=$(winepath -w "$2" 2>/dev/null) || return 1
  reg=$(mktemp --suffix=.reg)
  {
    printf 'REGEDIT4\n'
    for clsid in "${standin_classes[@]}"; do
      printf '\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\%s\\InprocServer32]\n' "$clsid"
      printf '@="%s"\n"ThreadingModel"="Both"\n' "${dll//\\/\\\\}"
      printf '\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\%s\\LocalServer32]\n' "$clsid"
      printf '@="%s"\n' "${server//\\/\\\\}"
    done
  } >"$reg"
  timeout 60 wine regedit /S "$(winepath -w "$reg")" && timeout 60 wine regsvr32 /s "$(winepath -w "$3")"
  local status=$?
  rm -f "$reg"
  return $status
}

standin_unregister_proxy() {  # PROXY_DLL
  timeout 60 wine regsvr32 /u /s "$(winepath -w "$1")"
}

standin_unregister() {
  local reg
  reg=$(mktemp --suffix=.reg)
  {
    printf 'REGEDIT4\n'
    for clsid in "${standin_classes[@]}"; do
      printf '\n[-HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\%s]\n' "$clsid"
    done
  } >"$reg"
  timeout 60 wine regedit /S "$(winepath -w "$reg")"
  local status=$?
  rm -f "$reg"
  return $status
}
