#!/usr/bin/env python3
"""idlc: compiles the project's IDL into a C++ header and a binary type library.

    idlc.py FILE.idl [-I DIR]... [--header OUT.h] [--tlb OUT.tlb] [--depfile OUT.d]

Each output is made by an emitter, a function (library, source path) -> str | bytes
registered in EMITTERS; a new output (for example event-proxy templates) is a new module
with an `emit` function and one line here. Errors print "file:line: message" and exit 1.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from errors import IdlError  # noqa: E402
from lexer import Source  # noqa: E402
import parser as idlparser  # noqa: E402
import header  # noqa: E402
import typelib  # noqa: E402
import proxies  # noqa: E402

EMITTERS = {
    "header": header.emit,
    "tlb": typelib.emit,
    "proxies": proxies.emit,
}


def write_if_changed(path, data):
    """Writes atomically; an unchanged output keeps its time stamp."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def depfile_text(outputs, inputs):
    def esc(p):
        return p.replace("\\", "\\\\").replace(" ", "\\ ").replace("$", "$$")
    return f"{' '.join(esc(o) for o in outputs)}: {' '.join(esc(i) for i in inputs)}\n"


def main(argv):
    ap = argparse.ArgumentParser(description="IDL compiler")
    ap.add_argument("idl")
    ap.add_argument("-I", dest="include", action="append", default=[])
    for name in EMITTERS:
        ap.add_argument(f"--{name}", metavar="OUT")
    ap.add_argument("--depfile", metavar="OUT")
    args = ap.parse_args(argv)

    source = Source(args.include)
    try:
        lib = idlparser.parse(source, args.idl)
        outputs = {name: getattr(args, name) for name in EMITTERS if getattr(args, name)}
        results = {name: EMITTERS[name](lib, args.idl) for name in outputs}
    except IdlError as e:
        print(str(e), file=sys.stderr)
        return 1
    for name, path in outputs.items():
        write_if_changed(path, results[name])
    if args.depfile:
        paths = [os.path.abspath(p) for p in outputs.values()]
        write_if_changed(args.depfile, depfile_text(paths, source.files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
