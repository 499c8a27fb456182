"""A Qt 5 application's context menu (FeatherPad's text area), which Qt files under no
element that its application lists: every item probed is captured right, none refused.
The items' truth is the menu that Qt announced as shown. Skipped (77) where FeatherPad is
not installed.
Usage (on the desktop of desktop_env.sh): qt_context_menu_test.py RECORDER"""

import shutil
import sys

import bench_module


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    if not shutil.which("featherpad"):
        print("skipped: no featherpad", file=sys.stderr)
        sys.exit(77)
    run = bench_module.load("accuracy")
    bench = run.Bench("qt5", sys.argv[1])
    # The context menu alone: not the controls, nor the menu bar's menus.
    bench.spec = dict(bench.spec, menubar=False)
    bench.probe_controls = lambda *args: None
    result = bench.run()
    row = result["popups"].get("context menu", {})
    print(f"context menu: {row.get('right', 0)} of {row.get('items', 0)} right, "
          f"{row.get('refused', 0)} refused, {row.get('wrong', 0)} wrong; {result['note']}")
    sys.exit(0 if row.get("items") and row["right"] == row["items"] else 1)
