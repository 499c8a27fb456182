"""The reference stack for the benchmarks: the same work done with what a user would
otherwise reach for (Pillow's Lanczos resize and PNG encoder, Python's json module), so
that our figures can be read as ratios over it on the same machine in the same hour.

Thumbnail work of each picture in FOLDER (window, dialog, button; see pictures.py): read
the file, take its size, resize to 300 pixels wide and the truncated height with a
Lanczos-3 filter, encode as PNG in memory, encode as Base64. JSON work: the text of a
1,000-entry recorded list of full capture records (10,240-character thumbnails, names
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
    """Capture records as the recorder keeps them, keys in their order."""
    rng = random.Random(seed)
    names = ["Customer", "Envío", "Größe", "Заказ", "Numéro de commande", "Total", "Save", "Print"]

    def node(level, depth):
        return {"name": rng.choice(names), "cls": f"Class{level}", "controlTypeName": rng.choice(["Pane", "Group", "Edit", "Button"]),
                "depth": depth, "children": ""}

    records = []
    for i in range(count):
        chain = [node(level, 1 if level else 0) for level in range(6)]
        for inner, outer in zip(reversed(chain[1:]), reversed(chain[:-1])):
            outer["children"] = inner
        parent = [{"ctrlid": f"id{level}", "cls": c["cls"], "handle": str(rng.randint(1, 1 << 20)), "title": c["name"],
                   "rec": f"({level * 10}, {level * 10}, {400 + level}, {300 + level})", "act": True,
                   "ctrltype": c["controlTypeName"]} for level, c in enumerate(chain[1:])]
        records.append({
            "control": {"ctrlid": f"field{i}", "cls": "Edit", "handle": str(1000 + i), "name": rng.choice(names),
                        "rec": "(120, 200, 420, 226)",
                        "capture": base64.b64encode(rng.randbytes(7680)).decode("ascii")},
            "app": {"win": f"Window \"Orders {i}\"", "title": f"Orders — Northwind {i}", "app": "orders.exe",
                    "path": "C:\\Apps\\orders.exe", "class": "OrdersForm", "handle_": 4242 + i},
            "parent": parent,
            "status": "ready",
            "position": {"x": rng.randint(0, 1919), "y": rng.randint(0, 1079)},
            "module": {"module": "Click", "module_name": "WindowsControl"},
            "id": f"{rng.getrandbits(32):08x}-0000-1000-8000-{rng.getrandbits(48):012x}",
            "element": chain[0],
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
