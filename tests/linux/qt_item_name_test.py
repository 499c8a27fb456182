"""A Qt 6 combo box (qt6ct's style box), which offers AT-SPI neither a selection nor a
text: the item it shows is what its name says, and /getItemName of an entry recorded on
it answers that item. Skipped (77) where qt6ct is not installed.
Usage (on the desktop of desktop_env.sh): qt_item_name_test.py RECORDER"""

import json
import shutil
import sys

import bench_module

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"FAIL {what}", file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    if not shutil.which("qt6ct"):
        print("skipped: no qt6ct", file=sys.stderr)
        sys.exit(77)
    run = bench_module.load("accuracy")
    from recorder_run import request  # on the path the benchmark's module put it
    bench = run.Bench("qt6", sys.argv[1])
    bench.spec = dict(bench.spec, popups=[])

    def record_on_the_combo_box(tree, frame, window):
        combo = next((n for n in frame.walk() if n.role == "combo box" and n.name), None)
        check(combo is not None, "qt6ct shows no named combo box")
        if combo is None:
            return
        record = bench.poll_at(bench.truth.centre(combo.rect))
        check(record is not None and record["parent"][-1]["ctrltype"] == "ComboBox", f"captured {record and record['parent'][-1]}")
        bench.recorder.get("/setClick")
        run.xdotool("click", 1)
        run.xdotool("key", "Escape")  # the list that the click opened
        took, entries = bench.recorder.get("/getClicks")
        check(entries is not None and len(entries) == 1, f"entries: {entries and len(entries)}")
        status, body = request(bench.recorder.port, "/getItemName", {"position": "-1"}, timeout=15)
        item = json.loads(body) if status == 200 else f"{status} {body[:200]!r}"
        check(isinstance(item, dict) and item.get("name") == combo.name, f"/getItemName: {item}, the box shows {combo.name!r}")

    bench.probe_controls = record_on_the_combo_box
    result = bench.run()
    check("failed" not in result["note"], result["note"])
    sys.exit(1 if failures else 0)
