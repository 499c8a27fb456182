"""Writes the IDL of the proxy/stub DLL for the interfaces the UI Automation double
serves: Wine's uiautomationclient.idl with its library block opened (widl makes no
proxies inside a library), every interface but the served ones local, and the pattern
interfaces that Wine's IDL only names added from patterns.idl.
Usage: make_proxy_idl.py WINE_IDL PATTERNS_IDL OUT_IDL INTERFACE,..."""

import re
import sys

wine_idl, patterns_idl, out, served = sys.argv[1], sys.argv[2], sys.argv[3], set(sys.argv[4].split(","))
src = open(wine_idl).read()
patterns = open(patterns_idl).read()
# Window handles cross as 64-bit numbers (the same size and calling convention); an
# array of conditions as one of variants (the double answers E_NOTIMPL there).
src = src.replace("typedef void * UIA_HWND;", "typedef hyper UIA_HWND;")
src = src.replace("SAFEARRAY(IUIAutomationCondition)", "SAFEARRAY(VARIANT)")

opening = "library UIAutomationClient {"
start = src.index(opening)
head = src[:src.rindex("[", 0, start)]
body = src[start + len(opening):src.rindex("}")]
body = body.replace('importlib ("stdole2.tlb");', "")
body = re.sub(r"\[[^\[\]]*\]\s*coclass\s+\w+\s*\{[^}]*\}", "", body)
body = re.sub(r"(\[[^\[\]]*\])(?=\s*interface\s+(\w+))",
              lambda m: m.group(0) if m.group(2) in served else "[local," + m.group(1)[1:], body)
# Interfaces that are only named stand as IUnknown: the same pointer on the wire.
defined = set(re.findall(r"interface\s+(\w+)\s*:", src + patterns))
for name in set(re.findall(r"interface\s+(\w+)\s*;", body)) - defined:
    body = re.sub(r"\b" + name + r"\b(?=\s*\*)", "IUnknown", body)
body = re.sub(r"interface\s+(\w+)\s*;", lambda m: m.group(0) if m.group(1) in defined else "", body)
open(out, "w").write(head + body + patterns)
