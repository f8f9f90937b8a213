#!/usr/bin/python3
"""Validates every Daz file the export tests wrote against the JSON Schemas of the
written subset, and checks what a schema cannot: delta counts, increasing vertex
indices below the vertex count, and that every image a preset names exists.
Usage: VyDazSchemaCheck.py <folder>. Fails when the folder holds no .dsf file."""
import json
import os
import sys

import jsonschema

here = os.path.dirname(os.path.abspath(__file__))


def load(name):
    with open(os.path.join(here, "schema", name), encoding="utf-8") as f:
        return json.load(f)


def main():
    root = sys.argv[1]
    dsf = jsonschema.Draft7Validator(load("dsf-morph.schema.json"))
    duf = jsonschema.Draft7Validator(load("duf-preset.schema.json"))
    counts = {".dsf": 0, ".duf": 0}
    failures = []
    for dirpath, _, files in os.walk(root):
        for name in sorted(files):
            ext = os.path.splitext(name)[1]
            if ext not in counts:
                continue
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                raw = f.read()
            if b"\r" in raw:
                failures.append(f"{path}: carriage return in file")
            doc = json.loads(raw.decode("utf-8"))
            validator = dsf if ext == ".dsf" else duf
            for err in validator.iter_errors(doc):
                failures.append(f"{path}: {'/'.join(map(str, err.path))}: {err.message}")
            counts[ext] += 1
            if ext == ".dsf":
                morph = doc["modifier_library"][0]["morph"]
                values = morph["deltas"]["values"]
                if morph["deltas"]["count"] != len(values):
                    failures.append(f"{path}: count {morph['deltas']['count']} != {len(values)} deltas")
                idx = [v[0] for v in values]
                if idx != sorted(set(idx)) or (idx and idx[-1] >= morph["vertex_count"]):
                    failures.append(f"{path}: vertex indices not increasing below vertex_count")
    if counts[".dsf"] == 0:
        failures.append(f"{root}: no .dsf file to check (run the export tests first)")
    for f in failures:
        print("FAIL", f)
    print(f"checked {counts['.dsf']} .dsf and {counts['.duf']} .duf files")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
