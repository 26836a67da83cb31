"""Tokens of the IDL subset, with `#include` expanded in place.

Each file is read once: a second `#include` or `import` of the same file adds nothing,
so subsystem files can include what they need without guards.
"""

import os
import re

from errors import IdlError, Loc

PUNCT = ("<<", ">>", "[", "]", "(", ")", "{", "}", ";", ",", ":", "=", "*", "-", "+",
         "~", "|", "&", "^", "/", "%", "<", ">", ".", "!")

TOKEN_RE = re.compile(r"""
    (?P<ws>[ \t\r\f\v]+)
  | (?P<nl>\n)
  | (?P<lcomment>//[^\n]*)
  | (?P<bcomment>/\*.*?\*/)
  | (?P<directive>\#[^\n]*)
  | (?P<number>0[xX][0-9a-fA-F]+[uUlL]*|[0-9]+\.[0-9]+([eE][-+]?[0-9]+)?[fF]?|[0-9]+[uUlL]*)
  | (?P<string>L?"(\\.|[^"\\\n])*")
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct><<|>>|[\[\](){};,:=*\-+~|&^/%<>.!])
""", re.VERBOSE | re.DOTALL)

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


class Token:
    __slots__ = ("kind", "value", "loc")

    def __init__(self, kind, value, loc):
        self.kind = kind      # "ident", "number", "string", "punct", "eof"
        self.value = value
        self.loc = loc

    def __repr__(self):
        return f"Token({self.kind}, {self.value!r})"


def unescape(text, loc):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            i += 1
            if i >= len(text):
                raise IdlError(loc, "unterminated escape in string")
            e = text[i]
            if e in ESCAPES:
                out.append(ESCAPES[e])
            elif e == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 1:])
                if not m:
                    raise IdlError(loc, "bad \\x escape in string")
                out.append(chr(int(m.group(0), 16)))
                i += len(m.group(0))
            else:
                raise IdlError(loc, f"unknown escape '\\{e}' in string")
        else:
            out.append(c)
        i += 1
    return "".join(out)


class Source:
    """Reads files, resolves includes and records every file read (for the depfile)."""

    def __init__(self, include_dirs):
        self.include_dirs = list(include_dirs)
        self.files = []          # every file read, in order
        self._seen = set()

    def resolve(self, name, from_file, loc):
        candidates = [os.path.join(os.path.dirname(from_file), name)] if from_file else [name]
        candidates += [os.path.join(d, name) for d in self.include_dirs]
        for c in candidates:
            if os.path.isfile(c):
                return os.path.abspath(c)
        raise IdlError(loc, f"cannot find include file '{name}'")

    def tokenize_file(self, path, loc=None):
        """Tokens of `path`, or [] when the file was already read."""
        path = os.path.abspath(path)
        if path in self._seen:
            return []
        self._seen.add(path)
        self.files.append(path)
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            raise IdlError(loc, f"cannot read '{path}': {e.strerror}")
        except UnicodeDecodeError:
            raise IdlError(loc, f"'{path}' is not UTF-8 text")
        return self._tokenize(text, path)

    def _tokenize(self, text, path):
        tokens = []
        line = 1
        pos = 0
        display = os.path.relpath(path) if not os.path.relpath(path).startswith("..") else path
        while pos < len(text):
            if text.startswith("/*", pos) and text.find("*/", pos + 2) < 0:
                raise IdlError(Loc(display, line), "unterminated comment")
            m = TOKEN_RE.match(text, pos)
            if not m:
                raise IdlError(Loc(display, line), f"unexpected character '{text[pos]}'")
            kind = m.lastgroup
            value = m.group(kind)
            loc = Loc(display, line)
            if kind == "nl":
                line += 1
            elif kind == "bcomment":
                line += value.count("\n")
            elif kind == "directive":
                tokens.extend(self._directive(value, path, loc))
            elif kind == "string":
                body = value[2:-1] if value.startswith("L") else value[1:-1]
                tokens.append(Token("string", unescape(body, loc), loc))
            elif kind in ("number", "ident", "punct"):
                tokens.append(Token(kind, value, loc))
            pos = m.end()
        return tokens

    def _directive(self, text, path, loc):
        m = re.match(r'#\s*include\s*"([^"]+)"\s*$', text)
        if m:
            return self.tokenize_file(self.resolve(m.group(1), path, loc), loc)
        if re.match(r"#\s*pragma\b", text):
            return []
        raise IdlError(loc, f"unsupported preprocessor directive '{text.strip()}'")
