# Registers the UI Automation stand-in (uia_standin.dll) for CUIAutomation8 and
# CUIAutomation in the Wine prefix $WINEPREFIX, or takes it out again. Sourced by
# scripts/test-windows and scripts/demo-windows; the prefix is theirs alone.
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
