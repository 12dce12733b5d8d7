"""Renders a list of templates with the independent reference engine.

Reads [{"template": ..., "context": ...}, ...] as JSON on standard input and writes
[{"ok": true, "output": ...} or {"ok": false, "error": ...}, ...] as JSON on standard output.
The environment is the reference engine's default one: no loader, no added tags or filters.
"""
import json
import sys

import jinja2

cases = json.load(sys.stdin)
environment = jinja2.Environment()
results = []
for case in cases:
    try:
        output = environment.from_string(case["template"]).render(case["context"])
        results.append({"ok": True, "output": output})
    except Exception as error:  # every failure counts as "fails", whatever its kind
        results.append({"ok": False, "error": "%s: %s" % (type(error).__name__, error)})
json.dump(results, sys.stdout)
