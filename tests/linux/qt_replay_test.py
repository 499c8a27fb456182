"""A Qt 5 application (FeatherPad) recorded, ended and started again: every recorded step
is found and done once more (its classes name the toolkit as they did when recorded), and
the dialog the task opened is closed. Skipped (77) where FeatherPad is not installed.
Usage (on the desktop of desktop_env.sh): qt_replay_test.py RECORDER"""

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
    replay = bench_module.load("replay")
    result = replay.Run("qt5", sys.argv[1], None).run()
    steps = result["steps"]
    print(f"recorded {result['recorded']}, found {result['found']}, done {result['done']} of {steps}; "
          f"end state right: {result['end_state']}; {result['reasons'] or ''} {result['note']}")
    ok = result["recorded"] == steps and result["found"] == steps and result["done"] == steps and result["end_state"]
    sys.exit(0 if ok else 1)
