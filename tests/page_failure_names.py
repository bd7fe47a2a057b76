"""The names under which the page's binding hands it each failure's kind, read against the driver's
list of kinds and against the names the page's scripts act on.

A kind goes to the page under its own enumerator's name in lowerCamel case (NameTooLong as
"nameTooLong"), or as "other". Every name of a kind that a script of the page reads must be one the
binding gives, for that same kind: a kind given under a wrong name, or one the page knows that the
binding sends as "other", leaves the page saying the wrong thing or nothing.

Usage: page_failure_names.py SOURCE_DIR"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
header = (root / "src/driver/failure.hpp").read_text()
kinds = re.findall(r"^\s+([A-Z]\w*),", re.search(r"enum class FailureKind \{(.*?)\};", header,
                                                 re.S).group(1), re.M)
binding = (root / "web/binding.cpp").read_text()
table = re.search(r"const char\* failureName\(brelkom::FailureKind kind\) \{(.*?)\n\}", binding,
                  re.S).group(1)
given = re.findall(r"case FailureKind::(\w+):\s*return \"(\w+)\";", table)
scripts = "\n".join(path.read_text() for path in sorted((root / "web/page").glob("*.js")))
# a kind's name as a script writes it: a quoted string or an object's key
read = {word for word in re.findall(r"'(\w+)'|^\s*(\w+):", scripts, re.M) for word in word}
# less those of a call that failed, as the bridge to the module names them: kinds of their own
bridge = (root / "web/page/bridge.js").read_text()
calls = set(re.findall(r"\{kind: '(\w+)'", re.search(r"@typedef (.*?) Failure", bridge, re.S).group(1)))
read -= calls

own = lambda kind: kind[0].lower() + kind[1:]
failures = []
if len(kinds) < 2 or not given:
    failures.append("the list of kinds or the binding's table is not where it was: read nothing")
for kind, name in given:
    if kind not in kinds:
        failures.append(f"the binding names {kind}, which is no kind of the driver")
    elif name != own(kind):
        failures.append(f"{kind} goes to the page as \"{name}\", not \"{own(kind)}\"")
named = {kind for kind, _ in given}
for kind in kinds:
    if own(kind) in read and kind not in named:
        failures.append(f"the page acts on \"{own(kind)}\", which the binding gives as \"other\"")
# and each name the page looks for in a failure is one the binding gives, or a call's
sought = set(re.findall(r"failure\.kind === '(\w+)'", scripts))
sought |= set(re.findall(r"^\s*(\w+):", re.search(r"const kRefusals = \{(.*?)\};", scripts, re.S).group(1), re.M))
for name in sorted(sought - calls - {name for _, name in given}):
    failures.append(f"the page looks for a failure \"{name}\", which the binding never gives")
for failure in failures:
    print("FAIL ", failure)
sys.exit(1 if failures else 0)
