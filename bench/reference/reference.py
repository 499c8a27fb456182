"""The reference stack for the benchmarks: the same work done with what a user would
otherwise reach for (Pillow's Lanczos resize and PNG encoder, Python's json module), so
that our figures can be read as ratios over it on the same machine in the same hour.

Thumbnail work of each picture in FOLDER (window, dialog, button; see pictures.py): read
the file, take its size, resize to 300 pixels wide and the truncated height with a
Lanczos-3 filter, encode as PNG in memory, encode as Base64. JSON work: the text of a
1,000-entry recorded list of full capture records (10,240-character thumbnails, a title
outside ASCII), which --records also writes, so that our writer times the same list.

Usage: reference.py FOLDER [--records FILE] [--runs N]. Prints one JSON object."""

import argparse
import base64
import io
import json
import random
import statistics
import sys
import time

from PIL import Image


def timed(work, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times), min(times), max(times)


def thumbnail(path):
    with Image.open(path) as img:
        img.load()
        width, height = img.size
        small = img.resize((300, height * 300 // width), Image.LANCZOS)
    out = io.BytesIO()
    small.save(out, format="PNG")
    return base64.b64encode(out.getvalue())


def recorded_list(count=1000, seed=7):
    """Capture records as the recorder keeps them, keys in their order: a recording made in
    one window (so the bot connects to it once), five levels from the desktop down to each
    entry's own button, a title outside ASCII."""
    rng = random.Random(seed)
    title = "Orders — Café"
    levels = [("Desktop 1", "#32769", "Pane"), (title, "OrdersForm", "Window"), ("Main", "Panel", "Pane"),
              ("Details", "GroupBox", "Group")]
    records = []
    for i in range(count):
        path = levels + [(f"OK {i}", "Button", "Button")]
        chain = ""
        for depth, (name, cls, kind) in enumerate(reversed(path)):
            chain = {"name": name, "cls": cls, "controlTypeName": kind, "depth": 1, "children": chain}
        parent = [{"ctrlid": "", "cls": cls, "handle": "0", "title": name, "rec": f"({level * 10}, {level * 10}, 400, 300)",
                   "act": True, "ctrltype": kind} for level, (name, cls, kind) in enumerate(path[2:])]
        records.append({
            "control": {"ctrlid": f"btnOk{i}", "cls": "Button", "handle": "132456", "name": f"OK {i}",
                        "rec": "(110, 220, 220, 242)",
                        "capture": base64.b64encode(rng.randbytes(7680)).decode("ascii")},
            "app": {"win": f"ControlType: Window ClassName: OrdersForm Name: {title}", "title": title,
                    "app": "orders.exe", "path": "C:\\Program Files\\Orders\\orders.exe", "class": "OrdersForm",
                    "handle_": 132450},
            "parent": parent,
            "status": "ready",
            "position": {"x": 165 + i % 7, "y": 231},
            "module": {"module": "Click", "module_name": "WindowsControl"},
            "id": f"{i:08x}-7c1e-11ef-9f3a-{rng.getrandbits(48):012x}",
            "element": chain,
            "text": "",
        })
    return records


def main():
    ap = argparse.ArgumentParser(description="the reference stack's figures")
    ap.add_argument("folder")
    ap.add_argument("--records")
    ap.add_argument("--runs", type=int, default=15)
    args = ap.parse_args()
    figures = {}
    for name in ("window", "dialog", "button"):
        path = f"{args.folder}/{name}.png"
        med, lo, hi = timed(lambda: thumbnail(path), args.runs)
        figures[f"thumbnail_{name}_ms"] = {"median": med * 1e3, "min": lo * 1e3, "max": hi * 1e3}
    records = recorded_list()
    text = json.dumps(records)
    med, lo, hi = timed(lambda: json.dumps(records), max(5, args.runs // 3))
    figures["json_list_mb_per_s"] = {"median": len(text) / med / 1e6, "min": len(text) / hi / 1e6, "max": len(text) / lo / 1e6}
    if args.records:
        with open(args.records, "w", encoding="ascii") as f:
            f.write(text)
    print(json.dumps(figures, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
