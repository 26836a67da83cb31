"""Writes the binary type library of a resolved library (format: docs/typelib.md).

Everything is little-endian. A fixed header is followed by eight tables: type
descriptions, constant values, types, functions, parameters, variables, implemented
types and strings. Tables refer to each other by index and to strings by their offset in
the string table; NONE (0xFFFFFFFF) stands for "no string" or "no entry".
"""

import struct

import model as m

MAGIC = b"TAVTYPLB"
FORMAT_MAJOR, FORMAT_MINOR = 1, 0
NONE = 0xFFFFFFFF
HEADER_SIZE = 128
BUILTIN_HREF = {name: 0x80000000 + n for n, name in enumerate(m.BUILTIN_INTERFACES)}
SYS_WIN64 = 3
CC_STDCALL = 4

TKIND = {"enum": 0, "record": 1, "module": 2, "interface": 3, "dispinterface": 4, "coclass": 5}
FUNC_PUREVIRTUAL, FUNC_DISPATCH = 1, 4
VAR_PERINSTANCE, VAR_CONST, VAR_DISPATCH = 0, 2, 3
VAR_MEMID_BASE = 0x40000000

TYPEDESC = struct.Struct("<HHI")                        # 8
VALUE = struct.Struct("<HHIQ")                          # 16
TYPE = struct.Struct("<16sIIIHHIHHIIHHIHHHHII")          # 72
FUNC = struct.Struct("<iIIIHHHHhhHHII")                  # 40
PARAM = struct.Struct("<IIHHI")                         # 16
VAR = struct.Struct("<iIIIHHII")                        # 28
IMPL = struct.Struct("<IHH")                            # 8
HEADER = struct.Struct("<8sHHI16sHHIHHIIII16I4x")       # 128

assert (TYPEDESC.size, VALUE.size, TYPE.size, FUNC.size, PARAM.size, VAR.size, IMPL.size,
        HEADER.size) == (8, 16, 72, 40, 16, 28, 8, HEADER_SIZE)


class Writer:
    def __init__(self, lib):
        self.lib = lib
        self.strings = bytearray()
        self.string_offsets = {}
        self.typedescs = []
        self.typedesc_index = {}
        self.values = []
        self.types = []
        self.funcs = []
        self.params = []
        self.vars = []
        self.impls = []
        self.type_index = {d.name: i for i, d in enumerate(lib.decls)}

    def string(self, text):
        if text is None:
            return NONE
        off = self.string_offsets.get(text)
        if off is None:
            data = text.encode("utf-8")
            off = len(self.strings)
            self.strings += struct.pack("<I", len(data)) + data
            self.string_offsets[text] = off
        return off

    def typedesc(self, vt, ref=0, count=0):
        key = (vt, ref, count)
        idx = self.typedesc_index.get(key)
        if idx is None:
            idx = len(self.typedescs)
            self.typedescs.append(TYPEDESC.pack(vt, count, ref))
            self.typedesc_index[key] = idx
        return idx

    def href(self, decl):
        if decl.name in BUILTIN_HREF and getattr(decl, "builtin", False):
            return BUILTIN_HREF[decl.name]
        return self.type_index[decl.name]

    def type_of(self, t):
        """Index of the type description of `t` (inner descriptions come first)."""
        if t.kind == "base":
            return self.typedesc(t.vt)
        if t.kind == "safearray":
            return self.typedesc(m.VT_SAFEARRAY, self.type_of(t.inner))
        if t.kind == "carray":
            return self.typedesc(m.VT_CARRAY, self.type_of(t.inner), t.count)
        if t.kind == "decl":
            return self.typedesc(m.VT_USERDEFINED, self.href(t.decl))
        inner = t.inner
        if inner.kind == "decl" and getattr(inner.decl, "builtin", False) and inner.decl.name in ("IUnknown", "IDispatch"):
            return self.typedesc(m.VT_UNKNOWN if inner.decl.name == "IUnknown" else m.VT_DISPATCH)
        return self.typedesc(m.VT_PTR, self.type_of(inner))

    def value(self, v):
        if v is None:
            return NONE
        if v.vt == m.VT_BSTR:
            entry = VALUE.pack(v.vt, 0, self.string(v.value), 0)
        elif v.vt in (m.VT_R4, m.VT_R8, m.VT_DATE):
            entry = VALUE.pack(v.vt, 0, NONE, struct.unpack("<Q", struct.pack("<d", v.value))[0])
        else:
            entry = VALUE.pack(v.vt, 0, NONE, v.value & 0xFFFFFFFFFFFFFFFF)
        self.values.append(entry)
        return len(self.values) - 1

    def function(self, meth, funckind):
        first = len(self.params)
        optional = 0
        for p in meth.params:
            self.params.append(PARAM.pack(self.string(p.name), self.type_of(p.type), p.flags, 0,
                                          self.value(p.default)))
            if p.flags & m.PARAMFLAG_FOPT and not p.flags & m.PARAMFLAG_FHASDEFAULT:
                optional += 1
        ovft = meth.slot * 8 if funckind == FUNC_PUREVIRTUAL else 0
        self.funcs.append(FUNC.pack(meth.memid, self.string(meth.name), self.string(meth.helpstring),
                                    meth.helpcontext, funckind, meth.invkind, CC_STDCALL,
                                    len(meth.params), optional, ovft, meth.funcflags, 0,
                                    self.type_of(meth.ret), first))

    def variable(self, memid, name, doc, kind, flags, t, payload):
        self.vars.append(VAR.pack(memid, self.string(name), self.string(doc), 0, kind, flags,
                                  self.type_of(t), payload))

    def add_type(self, d):
        first_func, first_var, first_impl = len(self.funcs), len(self.vars), len(self.impls)
        size, align, vft = 0, 8, 0
        if isinstance(d, m.Interface):
            for meth in d.methods:
                self.function(meth, FUNC_PUREVIRTUAL)
            self.impls.append(IMPL.pack(self.href(d.base), 0, 0))
            size, vft = 8, d.slots * 8
        elif isinstance(d, m.Dispinterface):
            for n, p in enumerate(d.properties):
                self.variable(p.memid, p.name, p.helpstring, VAR_DISPATCH, p.varflags, p.type, 0)
            for meth in d.methods:
                self.function(meth, FUNC_DISPATCH)
            self.impls.append(IMPL.pack(BUILTIN_HREF["IDispatch"], 0, 0))
            size, vft = 8, 7 * 8
        elif isinstance(d, m.Enum):
            i4 = m.Type("base", vt=m.VT_I4, cname="LONG", size=4, align=4)
            for n, mem in enumerate(d.members):
                self.variable(VAR_MEMID_BASE + n, mem.name, mem.helpstring, VAR_CONST, 0, i4,
                              self.value(m.Value(m.VT_I4, mem.value)))
            size, align = 4, 4
        elif isinstance(d, m.Record):
            for n, f in enumerate(d.fields):
                self.variable(VAR_MEMID_BASE + n, f.name, f.helpstring, VAR_PERINSTANCE, 0, f.type, f.offset)
            size, align = d.size, d.align
        elif isinstance(d, m.Module):
            for n, c in enumerate(d.consts):
                self.variable(VAR_MEMID_BASE + n, c.name, c.helpstring, VAR_CONST, 0, c.type,
                              self.value(c.value))
        elif isinstance(d, m.Coclass):
            for e in d.entries:
                self.impls.append(IMPL.pack(self.href(e.decl), e.flags, 0))
        cfuncs = len(self.funcs) - first_func
        cvars = len(self.vars) - first_var
        cimpl = len(self.impls) - first_impl
        guid = d.uuid.bytes_le if d.uuid else bytes(16)
        self.types.append(TYPE.pack(guid, self.string(d.name), self.string(d.helpstring), d.helpcontext,
                                    TKIND[d.typekind], d.typeflags, first_func, cfuncs, cvars, first_var,
                                    first_impl, cimpl, align, size, vft, 0, 0, 0, NONE,
                                    self.string(getattr(d, "dllname", None))))

    def build(self):
        lib = self.lib
        for d in lib.decls:
            self.add_type(d)
        name, doc, helpfile = self.string(lib.name), self.string(lib.helpstring), self.string(lib.helpfile)
        tables = [b"".join(self.typedescs), b"".join(self.values), b"".join(self.types),
                  b"".join(self.funcs), b"".join(self.params), b"".join(self.vars), b"".join(self.impls),
                  bytes(self.strings)]
        counts = [len(self.typedescs), len(self.values), len(self.types), len(self.funcs),
                  len(self.params), len(self.vars), len(self.impls), len(self.strings)]
        sections = []
        offset = HEADER_SIZE
        for data, count in zip(tables, counts):
            sections += [offset, count]
            offset += len(data)
        header = HEADER.pack(MAGIC, FORMAT_MAJOR, FORMAT_MINOR, offset, lib.uuid.bytes_le,
                             lib.version[0], lib.version[1], lib.lcid, SYS_WIN64, lib.libflags,
                             name, doc, helpfile, lib.helpcontext, *sections)
        return header + b"".join(tables)


def emit(lib, source_path):
    return Writer(lib).build()
