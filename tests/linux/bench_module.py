"""A benchmark's driver (bench/FOLDER/run.py) loaded as a module, for the end-to-end tests
that run one of its applications. Its folder goes on the path for what it imports."""

import importlib.util
import os
import sys

_top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def load(folder):
    where = os.path.join(_top, "bench", folder)
    if where not in sys.path:
        sys.path.insert(0, where)
    spec = importlib.util.spec_from_file_location(f"{folder}_run", os.path.join(where, "run.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
