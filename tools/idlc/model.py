"""The declarations of one IDL compilation, resolved and checked.

The parser fills a `Library` with declarations whose types are still names (`TypeRef`);
`Library.resolve()` turns them into `Type` objects, evaluates every constant expression,
lays out the records and checks what the emitters rely on. Emitters read a resolved
library and never change it.
"""

import uuid as uuidlib

from errors import IdlError

# VARTYPE codes used in the type library.
VT_EMPTY, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR = 0, 2, 3, 4, 5, 6, 7, 8
VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN, VT_DECIMAL = 9, 10, 11, 12, 13, 14
VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT = 16, 17, 18, 19, 20, 21, 22, 23
VT_VOID, VT_HRESULT, VT_PTR, VT_SAFEARRAY, VT_CARRAY, VT_USERDEFINED = 24, 25, 26, 27, 28, 29
VT_LPSTR, VT_LPWSTR = 30, 31

# name -> (VARTYPE, C++ spelling, size, alignment). Sizes are those of x86-64 with the
# platform's LLP64 integer types (LONG is 32 bits, pointers 64).
BASE_TYPES = {
    "BSTR": (VT_BSTR, "BSTR", 8, 8),
    "VARIANT": (VT_VARIANT, "VARIANT", 24, 8),
    "VARIANTARG": (VT_VARIANT, "VARIANT", 24, 8),
    "VARIANT_BOOL": (VT_BOOL, "VARIANT_BOOL", 2, 2),
    "BYTE": (VT_UI1, "BYTE", 1, 1),
    "byte": (VT_UI1, "BYTE", 1, 1),
    "unsigned char": (VT_UI1, "BYTE", 1, 1),
    "CHAR": (VT_I1, "CHAR", 1, 1),
    "char": (VT_I1, "CHAR", 1, 1),
    "SHORT": (VT_I2, "SHORT", 2, 2),
    "short": (VT_I2, "SHORT", 2, 2),
    "USHORT": (VT_UI2, "USHORT", 2, 2),
    "WORD": (VT_UI2, "WORD", 2, 2),
    "unsigned short": (VT_UI2, "USHORT", 2, 2),
    "LONG": (VT_I4, "LONG", 4, 4),
    "long": (VT_I4, "LONG", 4, 4),
    "BOOL": (VT_I4, "BOOL", 4, 4),
    "ULONG": (VT_UI4, "ULONG", 4, 4),
    "DWORD": (VT_UI4, "DWORD", 4, 4),
    "unsigned long": (VT_UI4, "ULONG", 4, 4),
    "INT": (VT_INT, "INT", 4, 4),
    "int": (VT_INT, "INT", 4, 4),
    "UINT": (VT_UINT, "UINT", 4, 4),
    "unsigned int": (VT_UINT, "UINT", 4, 4),
    "LONGLONG": (VT_I8, "LONGLONG", 8, 8),
    "hyper": (VT_I8, "LONGLONG", 8, 8),
    "__int64": (VT_I8, "LONGLONG", 8, 8),
    "ULONGLONG": (VT_UI8, "ULONGLONG", 8, 8),
    "unsigned hyper": (VT_UI8, "ULONGLONG", 8, 8),
    "unsigned __int64": (VT_UI8, "ULONGLONG", 8, 8),
    "LONG_PTR": (VT_I8, "LONG_PTR", 8, 8),
    "ULONG_PTR": (VT_UI8, "ULONG_PTR", 8, 8),
    "float": (VT_R4, "FLOAT", 4, 4),
    "FLOAT": (VT_R4, "FLOAT", 4, 4),
    "double": (VT_R8, "DOUBLE", 8, 8),
    "DOUBLE": (VT_R8, "DOUBLE", 8, 8),
    "HRESULT": (VT_HRESULT, "HRESULT", 4, 4),
    "SCODE": (VT_ERROR, "SCODE", 4, 4),
    "OLE_COLOR": (VT_UI4, "OLE_COLOR", 4, 4),
    "DATE": (VT_DATE, "DATE", 8, 8),
    "CURRENCY": (VT_CY, "CY", 8, 8),
    "CY": (VT_CY, "CY", 8, 8),
    "DECIMAL": (VT_DECIMAL, "DECIMAL", 16, 8),
    "LPSTR": (VT_LPSTR, "LPSTR", 8, 8),
    "LPWSTR": (VT_LPWSTR, "LPWSTR", 8, 8),
    "LPOLESTR": (VT_LPWSTR, "LPOLESTR", 8, 8),
    "void": (VT_VOID, "void", 0, 1),
}

INTEGER_VTS = {VT_I1: (-2**7, 2**7 - 1), VT_UI1: (0, 2**8 - 1), VT_I2: (-2**15, 2**15 - 1),
               VT_UI2: (0, 2**16 - 1), VT_I4: (-2**31, 2**31 - 1), VT_UI4: (0, 2**32 - 1),
               VT_INT: (-2**31, 2**31 - 1), VT_UINT: (0, 2**32 - 1), VT_I8: (-2**63, 2**63 - 1),
               VT_UI8: (0, 2**64 - 1), VT_ERROR: (-2**31, 2**31 - 1), VT_HRESULT: (-2**31, 2**31 - 1),
               VT_BOOL: (-2**15, 2**15 - 1)}

# Names every IDL file may use in constant expressions.
PREDEFINED = {
    "DISPID_UNKNOWN": -1, "DISPID_VALUE": 0, "DISPID_PROPERTYPUT": -3, "DISPID_NEWENUM": -4,
    "DISPID_EVALUATE": -5, "DISPID_CONSTRUCTOR": -6, "DISPID_DESTRUCTOR": -7, "DISPID_COLLECT": -8,
    "TRUE": 1, "FALSE": 0, "VARIANT_TRUE": -1, "VARIANT_FALSE": 0, "true": 1, "false": 0,
    "NULL": 0,
}

# Invoke kinds, parameter, type, function and implemented-type flags (type-library values).
INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF = 1, 2, 4, 8
PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FLCID, PARAMFLAG_FRETVAL = 0x1, 0x2, 0x4, 0x8
PARAMFLAG_FOPT, PARAMFLAG_FHASDEFAULT = 0x10, 0x20
TYPEFLAG_FAPPOBJECT, TYPEFLAG_FCANCREATE, TYPEFLAG_FLICENSED, TYPEFLAG_FHIDDEN = 0x1, 0x2, 0x4, 0x10
TYPEFLAG_FCONTROL, TYPEFLAG_FDUAL, TYPEFLAG_FNONEXTENSIBLE = 0x20, 0x40, 0x80
TYPEFLAG_FOLEAUTOMATION, TYPEFLAG_FRESTRICTED, TYPEFLAG_FAGGREGATABLE = 0x100, 0x200, 0x400
TYPEFLAG_FDISPATCHABLE = 0x1000
FUNCFLAG_FRESTRICTED, FUNCFLAG_FSOURCE, FUNCFLAG_FBINDABLE, FUNCFLAG_FHIDDEN = 0x1, 0x2, 0x4, 0x40
FUNCFLAG_FDEFAULTCOLLELEM, FUNCFLAG_FNONBROWSABLE = 0x100, 0x400
VARFLAG_FREADONLY, VARFLAG_FSOURCE, VARFLAG_FHIDDEN, VARFLAG_FRESTRICTED = 0x1, 0x2, 0x40, 0x80
IMPLTYPEFLAG_FDEFAULT, IMPLTYPEFLAG_FSOURCE, IMPLTYPEFLAG_FRESTRICTED = 0x1, 0x2, 0x4
LIBFLAG_FRESTRICTED, LIBFLAG_FCONTROL, LIBFLAG_FHIDDEN = 0x1, 0x2, 0x4


def wrap32(v):
    """An integer as the signed 32-bit value it denotes (0x8004C003 -> negative)."""
    v &= 0xFFFFFFFF
    return v - 2**32 if v >= 2**31 else v


def parse_uuid(text, loc):
    try:
        return uuidlib.UUID(text.strip("{}"))
    except ValueError:
        raise IdlError(loc, f"malformed uuid '{text}'")


# ---------------------------------------------------------------------------
# Types.

class TypeRef:
    """A type as written: a name (possibly several words), SAFEARRAY(inner), plus pointers."""

    def __init__(self, loc, name=None, safearray_of=None, pointers=0):
        self.loc = loc
        self.name = name
        self.safearray_of = safearray_of
        self.pointers = pointers


class Type:
    """A resolved type: base (vt), pointer, safe array or a declared type."""

    def __init__(self, kind, vt=None, inner=None, decl=None, cname=None, size=0, align=1, count=0):
        self.kind = kind          # "base", "ptr", "safearray", "decl", "carray" (record fields)
        self.count = count        # elements of a "carray"
        self.vt = vt
        self.inner = inner
        self.decl = decl
        self.cname = cname
        self.size = size
        self.align = align

    @staticmethod
    def pointer(inner):
        return Type("ptr", inner=inner, size=8, align=8)

    def is_interface(self):
        return self.kind == "decl" and isinstance(self.decl, (Interface, Dispinterface))

    def is_pointer(self):
        return self.kind == "ptr"

    def is_void(self):
        return self.kind == "base" and self.vt == VT_VOID

    def value_vt(self):
        """The VARTYPE that a value of this type has in a VARIANT (enums as VT_I4)."""
        if self.kind == "base":
            return self.vt
        if self.kind == "decl" and isinstance(self.decl, Enum):
            return VT_I4
        return None

    def cpp(self):
        """The C++ spelling of the type."""
        if self.kind == "base":
            return self.cname
        if self.kind == "safearray":
            return "SAFEARRAY*"
        if self.kind == "decl":
            return self.decl.name
        return self.inner.cpp() + "*"


# ---------------------------------------------------------------------------
# Constant expressions.

class Expr:
    def __init__(self, loc, op, args):
        self.loc = loc
        self.op = op              # "num", "str", "name", "neg", "not", "bnot", or a binary operator
        self.args = args

    def single_hex(self):
        return self.op == "num" and isinstance(self.args[0], int) and self.args[1].lower().startswith("0x")


BINARY = {
    "|": lambda a, b: a | b, "&": lambda a, b: a & b, "^": lambda a, b: a ^ b,
    "<<": lambda a, b: a << b, ">>": lambda a, b: a >> b, "+": lambda a, b: a + b,
    "-": lambda a, b: a - b, "*": lambda a, b: a * b,
}


def evaluate(expr, scope):
    """Evaluates `expr`; names are looked up in `scope` (a dict), then in PREDEFINED."""
    op, a = expr.op, expr.args
    if op == "num":
        return a[0]
    if op == "str":
        return a[0]
    if op == "name":
        if a[0] in scope:
            return scope[a[0]]
        if a[0] in PREDEFINED:
            return PREDEFINED[a[0]]
        raise IdlError(expr.loc, f"unknown constant '{a[0]}'")
    if op == "neg":
        v = evaluate(a[0], scope)
        if isinstance(v, str):
            raise IdlError(expr.loc, "cannot negate a string")
        return -v
    if op in ("bnot", "not"):
        v = evaluate(a[0], scope)
        if not isinstance(v, int):
            raise IdlError(expr.loc, f"operator '{'~' if op == 'bnot' else '!'}' needs an integer")
        return ~v if op == "bnot" else int(not v)
    x, y = evaluate(a[0], scope), evaluate(a[1], scope)
    if op in ("/", "%"):
        if not isinstance(x, int) or not isinstance(y, int):
            raise IdlError(expr.loc, f"operator '{op}' needs integers")
        if y == 0:
            raise IdlError(expr.loc, "division by zero")
        return int(x / y) if op == "/" else x - int(x / y) * y
    if isinstance(x, str) or isinstance(y, str):
        raise IdlError(expr.loc, f"operator '{op}' cannot take a string")
    if op in ("|", "&", "^", "<<", ">>") and not (isinstance(x, int) and isinstance(y, int)):
        raise IdlError(expr.loc, f"operator '{op}' needs integers")
    return BINARY[op](x, y)


class Value:
    """A constant value typed as the type library stores it."""

    def __init__(self, vt, value):
        self.vt = vt              # VT_I4, VT_R8, VT_BSTR, VT_BOOL, ...
        self.value = value


# ---------------------------------------------------------------------------
# Declarations.

class Attrs:
    """The attribute list of a declaration: name -> list of argument tokens/exprs."""

    def __init__(self, loc, items=None):
        self.loc = loc
        self.items = items or {}   # name -> (loc, args)

    def has(self, name):
        return name in self.items

    def flags(self, bits):
        """The OR of the bits of `bits` (attribute name -> bit) whose attribute is present."""
        flags = 0
        for name, bit in bits:
            if name in self.items:
                flags |= bit
        return flags

    def arg(self, name):
        entry = self.items.get(name)
        if entry is None:
            return None
        loc, args = entry
        if len(args) != 1:
            raise IdlError(loc, f"attribute '{name}' takes one argument")
        return args[0]

    def loc_of(self, name):
        return self.items[name][0]

    def check(self, allowed, what):
        for name, (loc, _) in self.items.items():
            if name not in allowed:
                raise IdlError(loc, f"attribute '{name}' is not allowed on {what}")


class Member:
    """A named part of a declaration: a parameter, method, field, property, enum member,
    constant or coclass entry."""

    def __init__(self, loc, name, attrs):
        self.loc = loc
        self.name = name
        self.attrs = attrs


class TypedMember(Member):
    """A member whose type is written in the source (resolved into `type`)."""

    def __init__(self, loc, name, typeref, attrs):
        super().__init__(loc, name, attrs)
        self.typeref = typeref
        self.type = None


class Decl:
    typekind = None

    def __init__(self, loc, name, attrs):
        self.loc = loc
        self.name = name
        self.attrs = attrs
        self.uuid = None
        self.helpstring = None
        self.helpcontext = 0
        self.typeflags = 0


class Param(TypedMember):
    def __init__(self, loc, name, typeref, attrs):
        super().__init__(loc, name, typeref, attrs)
        self.flags = 0
        self.default = None        # Value or None


class Method(Member):
    def __init__(self, loc, name, ret_typeref, params, attrs):
        super().__init__(loc, name, attrs)
        self.ret_typeref = ret_typeref
        self.params = params
        self.ret = None
        self.memid = None
        self.invkind = INVOKE_FUNC
        self.funcflags = 0
        self.helpstring = None
        self.helpcontext = 0
        self.slot = None           # vtable slot (interfaces only)

    def cpp_name(self):
        prefix = {INVOKE_PROPERTYGET: "get_", INVOKE_PROPERTYPUT: "put_", INVOKE_PROPERTYPUTREF: "putref_"}
        return prefix.get(self.invkind, "") + self.name


class Interface(Decl):
    typekind = "interface"

    def __init__(self, loc, name, attrs, base_name=None, methods=None, builtin=False, iid=None, slots=0):
        super().__init__(loc, name, attrs)
        self.base_name = base_name
        self.base = None
        self.methods = methods if methods is not None else []
        self.builtin = builtin
        self.defined = builtin
        self.dual = False
        self.oleautomation = False
        self.slots = slots         # vtable slots including the bases'
        if iid:
            self.uuid = uuidlib.UUID(iid)

    def derives_from(self, name):
        i = self
        while i is not None:
            if i.name == name:
                return True
            i = i.base
        return False

    def chain_methods(self):
        """Methods of the bases declared in this file, then this interface's."""
        out = []
        if self.base is not None and not self.base.builtin:
            out = self.base.chain_methods()
        return out + self.methods


IUNKNOWN = Interface(None, "IUnknown", None, builtin=True, iid="00000000-0000-0000-C000-000000000046", slots=3)
IDISPATCH = Interface(None, "IDispatch", None, builtin=True, iid="00020400-0000-0000-C000-000000000046", slots=7)
IDISPATCH.base = IUNKNOWN
ISEQUENTIALSTREAM = Interface(None, "ISequentialStream", None, builtin=True,
                              iid="0C733A30-2A1C-11CE-ADE5-00AA0044773D", slots=5)
ISEQUENTIALSTREAM.base = IUNKNOWN
ISTREAM = Interface(None, "IStream", None, builtin=True, iid="0000000C-0000-0000-C000-000000000046", slots=14)
ISTREAM.base = ISEQUENTIALSTREAM
# The standard library's types, in its order (a reference to one is 0x80000000 + index).
BUILTIN_INTERFACES = {"IUnknown": IUNKNOWN, "IDispatch": IDISPATCH, "ISequentialStream": ISEQUENTIALSTREAM,
                      "IStream": ISTREAM}


class DispProperty(TypedMember):
    def __init__(self, loc, name, typeref, attrs):
        super().__init__(loc, name, typeref, attrs)
        self.memid = None
        self.varflags = 0
        self.helpstring = None
        self.helpcontext = 0


class Dispinterface(Decl):
    typekind = "dispinterface"

    def __init__(self, loc, name, attrs, properties, methods):
        super().__init__(loc, name, attrs)
        self.properties = properties
        self.methods = methods


class EnumMember(Member):
    def __init__(self, loc, name, expr, attrs):
        super().__init__(loc, name, attrs)
        self.expr = expr
        self.value = None
        self.helpstring = None


class Enum(Decl):
    typekind = "enum"

    def __init__(self, loc, name, tag, attrs, members):
        super().__init__(loc, name, attrs)
        self.tag = tag
        self.members = members


class Field(TypedMember):
    def __init__(self, loc, name, typeref, attrs, count=None):
        super().__init__(loc, name, typeref, attrs)
        self.count = count  # expression of a fixed array's length, or None
        self.offset = None
        self.helpstring = None


class Record(Decl):
    typekind = "record"

    def __init__(self, loc, name, tag, attrs, fields):
        super().__init__(loc, name, attrs)
        self.tag = tag
        self.fields = fields
        self.size = None
        self.align = None
        self._laying_out = False


class Const(TypedMember):
    def __init__(self, loc, name, typeref, expr, attrs):
        super().__init__(loc, name, typeref, attrs)
        self.expr = expr
        self.value = None          # Value
        self.helpstring = None


class Module(Decl):
    typekind = "module"

    def __init__(self, loc, name, attrs, consts):
        super().__init__(loc, name, attrs)
        self.consts = consts
        self.dllname = None


class CoclassEntry(Member):
    def __init__(self, loc, kind, name, attrs):
        super().__init__(loc, name, attrs)
        self.kind = kind           # "interface" or "dispinterface"
        self.decl = None
        self.flags = 0


class Coclass(Decl):
    typekind = "coclass"

    def __init__(self, loc, name, attrs, entries):
        super().__init__(loc, name, attrs)
        self.entries = entries


# ---------------------------------------------------------------------------
# The library.

COMMON_TYPE_ATTRS = {"uuid", "helpstring", "helpcontext", "hidden", "restricted", "version", "public"}


class Library:
    def __init__(self):
        self.loc = None
        self.name = None
        self.uuid = None
        self.attrs = None
        self.version = (0, 0)
        self.lcid = 0
        self.helpstring = None
        self.helpcontext = 0
        self.helpfile = None
        self.libflags = 0
        self.decls = []            # in declaration order (forward-declared interfaces once)
        self.names = {}            # type name (and struct/enum tag) -> decl
        self.constants = {}        # enum member / module constant name -> value
        self._constant_locs = {}

    # -- building (parser) --------------------------------------------------

    def declare(self, decl, tag=None):
        if isinstance(decl, Interface):
            existing = self.names.get(decl.name)
            if isinstance(existing, Interface) and not existing.builtin:
                if existing.defined and decl.defined:
                    raise IdlError(decl.loc, f"interface '{decl.name}' is defined twice")
                if decl.defined:
                    existing.__dict__.update(decl.__dict__)
                return existing
        if decl.name in self.names or decl.name in BUILTIN_INTERFACES or decl.name in BASE_TYPES:
            raise IdlError(decl.loc, f"'{decl.name}' is declared twice")
        self.names[decl.name] = decl
        if tag and tag != decl.name:
            if tag in self.names:
                raise IdlError(decl.loc, f"'{tag}' is declared twice")
            self.names[tag] = decl
        self.decls.append(decl)
        return decl

    # -- resolution ---------------------------------------------------------

    def resolve(self):
        if self.name is None:
            raise IdlError(None, "no library block found")
        self._library_attrs()
        for d in self.decls:
            if isinstance(d, Interface) and not d.defined:
                raise IdlError(d.loc, f"interface '{d.name}' is declared but never defined")
        for d in self.decls:
            self._common_attrs(d)
        for d in self.decls:
            if isinstance(d, Enum):
                self._resolve_enum(d)
        for d in self.decls:
            if isinstance(d, Module):
                self._resolve_module(d)
        for d in self.decls:
            if isinstance(d, Record):
                self._layout(d)
        self._order_interfaces()
        for d in self.decls:
            if isinstance(d, Interface):
                self._resolve_interface(d)
            elif isinstance(d, Dispinterface):
                self._resolve_dispinterface(d)
            elif isinstance(d, Coclass):
                self._resolve_coclass(d)
        self._check_guids()

    def _library_attrs(self):
        a = self.attrs
        a.check({"uuid", "version", "lcid", "helpstring", "helpcontext", "helpfile", "hidden",
                 "restricted", "control"}, "a library")
        if not a.has("uuid"):
            raise IdlError(self.loc, f"library '{self.name}' has no uuid")
        self.uuid = parse_uuid(a.arg("uuid").args[0], a.loc_of("uuid"))
        if a.has("version"):
            self.version = self._version(a)
        if a.has("lcid"):
            self.lcid = self._int(a.arg("lcid"), 0, 0xFFFFFFFF, "lcid")
        self.helpstring = self._string_attr(a, "helpstring")
        self.helpfile = self._string_attr(a, "helpfile")
        if a.has("helpcontext"):
            self.helpcontext = self._int(a.arg("helpcontext"), 0, 0xFFFFFFFF, "helpcontext")
        self.libflags = a.flags((("hidden", LIBFLAG_FHIDDEN), ("restricted", LIBFLAG_FRESTRICTED),
                                 ("control", LIBFLAG_FCONTROL)))

    def _version(self, attrs):
        e = attrs.arg("version")
        text = e.args[1] if e.op == "num" else None
        if text is None:
            raise IdlError(attrs.loc_of("version"), "version must be major.minor")
        major, _, minor = text.partition(".")
        try:
            mj, mn = int(major), int(minor or "0")
        except ValueError:
            raise IdlError(attrs.loc_of("version"), "version must be major.minor")
        if mj > 0xFFFF or mn > 0xFFFF:
            raise IdlError(attrs.loc_of("version"), "version numbers must fit 16 bits")
        return (mj, mn)

    def _int(self, expr, lo, hi, what):
        v = evaluate(expr, self.constants)
        if not isinstance(v, int):
            raise IdlError(expr.loc, f"{what} must be an integer")
        if not lo <= v <= hi:
            raise IdlError(expr.loc, f"{what} {v} is out of range")
        return v

    def _string_attr(self, attrs, name):
        if not attrs.has(name):
            return None
        e = attrs.arg(name)
        if e.op != "str":
            raise IdlError(attrs.loc_of(name), f"{name} must be a string")
        return e.args[0]

    def _help_attrs(self, target, attrs):
        """The helpstring and helpcontext of a declaration or method."""
        target.helpstring = self._string_attr(attrs, "helpstring")
        if attrs.has("helpcontext"):
            target.helpcontext = self._int(attrs.arg("helpcontext"), 0, 0xFFFFFFFF, "helpcontext")

    def _memid(self, attrs):
        """The dispatch identifier of the id attribute (0x80000000 and up wrap negative)."""
        return wrap32(self._int(attrs.arg("id"), -2**31, 2**32 - 1, "id"))

    def _common_attrs(self, d):
        a = d.attrs
        allowed = {
            Interface: COMMON_TYPE_ATTRS | {"object", "dual", "oleautomation", "nonextensible",
                                            "pointer_default", "local"},
            Dispinterface: COMMON_TYPE_ATTRS | {"nonextensible"},
            Enum: COMMON_TYPE_ATTRS | {"v1_enum"},
            Record: COMMON_TYPE_ATTRS,
            Module: COMMON_TYPE_ATTRS | {"dllname"},
            Coclass: COMMON_TYPE_ATTRS | {"noncreatable", "appobject", "control", "licensed",
                                          "aggregatable"},
        }[type(d)]
        a.check(allowed, f"{d.typekind} '{d.name}'")
        if a.has("uuid"):
            d.uuid = parse_uuid(a.arg("uuid").args[0], a.loc_of("uuid"))
        elif isinstance(d, (Interface, Dispinterface, Coclass)):
            raise IdlError(d.loc, f"{d.typekind} '{d.name}' has no uuid")
        self._help_attrs(d, a)
        flags = a.flags((("hidden", TYPEFLAG_FHIDDEN), ("restricted", TYPEFLAG_FRESTRICTED),
                         ("nonextensible", TYPEFLAG_FNONEXTENSIBLE)))
        if isinstance(d, Interface):
            d.dual = a.has("dual")
            d.oleautomation = a.has("oleautomation") or d.dual
            if d.dual:
                flags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION
            elif d.oleautomation:
                flags |= TYPEFLAG_FOLEAUTOMATION
        if isinstance(d, Dispinterface):
            flags |= TYPEFLAG_FDISPATCHABLE
        if isinstance(d, Coclass):
            if not a.has("noncreatable"):
                flags |= TYPEFLAG_FCANCREATE
            flags |= a.flags((("appobject", TYPEFLAG_FAPPOBJECT), ("control", TYPEFLAG_FCONTROL),
                              ("licensed", TYPEFLAG_FLICENSED), ("aggregatable", TYPEFLAG_FAGGREGATABLE)))
        if isinstance(d, Module):
            d.dllname = self._string_attr(a, "dllname")
        d.typeflags = flags

    def _define_constant(self, name, value, loc):
        if name in self.constants:
            raise IdlError(loc, f"constant '{name}' is declared twice "
                                f"(first at {self._constant_locs[name].file}:{self._constant_locs[name].line})")
        self.constants[name] = value
        self._constant_locs[name] = loc

    def _resolve_enum(self, e):
        nxt = 0
        seen = set()
        for m in e.members:
            m.attrs.check({"helpstring", "helpcontext"}, f"enum member '{m.name}'")
            m.helpstring = self._string_attr(m.attrs, "helpstring")
            if m.expr is not None:
                v = evaluate(m.expr, self.constants)
                if not isinstance(v, int):
                    raise IdlError(m.loc, f"value of '{m.name}' must be an integer")
            else:
                v = nxt
            if not -2**31 <= v <= 2**32 - 1:
                raise IdlError(m.loc, f"value of '{m.name}' does not fit 32 bits")
            m.value = wrap32(v)
            if m.name in seen:
                raise IdlError(m.loc, f"'{m.name}' appears twice in enum '{e.name}'")
            seen.add(m.name)
            self._define_constant(m.name, m.value, m.loc)
            nxt = m.value + 1

    def _resolve_module(self, mod):
        for c in mod.consts:
            c.attrs.check({"helpstring", "helpcontext"}, f"constant '{c.name}'")
            c.helpstring = self._string_attr(c.attrs, "helpstring")
            c.type = self.resolve_type(c.typeref)
            c.value = self.typed_value(c.type, evaluate(c.expr, self.constants), c.loc, f"constant '{c.name}'")
            self._define_constant(c.name, c.value.value, c.loc)

    def typed_value(self, t, v, loc, what):
        """`v` (int, float or str) as a Value of type `t`; checks that it fits."""
        vt = t.value_vt()
        if t.kind == "base" and vt in (VT_LPSTR, VT_LPWSTR, VT_BSTR):
            if not isinstance(v, str):
                raise IdlError(loc, f"{what} must be a string")
            return Value(VT_BSTR, v)
        if t.kind == "base" and vt == VT_VARIANT:
            if isinstance(v, str):
                return Value(VT_BSTR, v)
            if isinstance(v, float):
                return Value(VT_R8, v)
            if -2**31 <= v <= 2**31 - 1:
                return Value(VT_I4, v)
            if v <= 2**32 - 1:
                return Value(VT_I4, wrap32(v))
            return Value(VT_I8, v)
        if vt in (VT_R4, VT_R8, VT_DATE):
            if isinstance(v, str):
                raise IdlError(loc, f"{what} must be a number")
            return Value(vt, float(v))
        if vt in INTEGER_VTS:
            if not isinstance(v, int):
                raise IdlError(loc, f"{what} must be an integer")
            lo, hi = INTEGER_VTS[vt]
            if vt == VT_BOOL:
                v = -1 if v else 0
            if vt in (VT_I4, VT_INT, VT_ERROR, VT_HRESULT) and 2**31 <= v <= 2**32 - 1:
                v = wrap32(v)
            if not lo <= v <= hi:
                raise IdlError(loc, f"{what} {v} does not fit its type")
            return Value(vt, v)
        raise IdlError(loc, f"{what} cannot have a constant value of this type")

    def resolve_type(self, ref, allow_void=False):
        if ref.safearray_of is not None:
            inner = self.resolve_type(ref.safearray_of)
            if inner.is_void() or inner.kind == "safearray":
                raise IdlError(ref.loc, "SAFEARRAY of this type is not allowed")
            if inner.kind == "decl" and isinstance(inner.decl, (Interface, Dispinterface)):
                raise IdlError(ref.loc, "SAFEARRAY of interfaces must name the interface pointer")
            t = Type("safearray", inner=inner, size=8, align=8)
        elif ref.name in BASE_TYPES:
            vt, cname, size, align = BASE_TYPES[ref.name]
            t = Type("base", vt=vt, cname=cname, size=size, align=align)
        elif ref.name in BUILTIN_INTERFACES:
            t = Type("decl", decl=BUILTIN_INTERFACES[ref.name])
        elif ref.name in self.names:
            t = Type("decl", decl=self.names[ref.name])
            if isinstance(t.decl, (Module, Coclass)):
                raise IdlError(ref.loc, f"'{ref.name}' is not a type")
        else:
            raise IdlError(ref.loc, f"unknown type '{ref.name}'")
        for _ in range(ref.pointers):
            t = Type.pointer(t)
        if t.is_interface():
            raise IdlError(ref.loc, f"interface '{t.decl.name}' can only be used through a pointer")
        if t.is_void() and not allow_void:
            raise IdlError(ref.loc, "'void' is only allowed as a return type or through a pointer")
        return t

    def _field_layout(self, t, loc):
        if t.kind == "decl":
            if isinstance(t.decl, Enum):
                return 4, 4
            if isinstance(t.decl, Record):
                self._layout(t.decl)
                return t.decl.size, t.decl.align
        if t.kind == "base" and t.vt == VT_VOID:
            raise IdlError(loc, "a field cannot be void")
        return t.size, t.align

    def _plain(self, t):
        """True for a type copied as bytes: numbers, enums and records of them."""
        if t.kind == "base":
            return t.vt not in (VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH, VT_LPSTR, VT_LPWSTR, VT_VOID)
        if t.kind == "carray":
            return True
        if t.kind == "decl" and isinstance(t.decl, Enum):
            return True
        if t.kind == "decl" and isinstance(t.decl, Record):
            self._layout(t.decl)
            return all(self._plain(f.type) for f in t.decl.fields)
        return False

    def _layout(self, r):
        if r.size is not None:
            return
        if r._laying_out:
            raise IdlError(r.loc, f"record '{r.name}' contains itself")
        r._laying_out = True
        offset, align = 0, 1
        names = set()
        if not r.fields:
            raise IdlError(r.loc, f"record '{r.name}' has no fields")
        for f in r.fields:
            f.attrs.check({"helpstring", "helpcontext"}, f"field '{f.name}'")
            f.helpstring = self._string_attr(f.attrs, "helpstring")
            if f.name in names:
                raise IdlError(f.loc, f"field '{f.name}' appears twice in '{r.name}'")
            names.add(f.name)
            f.type = self.resolve_type(f.typeref)
            size, a = self._field_layout(f.type, f.loc)
            if f.count is not None:
                if not self._plain(f.type):
                    raise IdlError(f.loc, f"array field '{f.name}' must hold numbers, enums or records of them")
                count = self._int(f.count, 1, 0xFFFF, "array length")
                f.type = Type("carray", inner=f.type, size=size * count, align=a, count=count)
                size *= count
            offset = (offset + a - 1) // a * a
            f.offset = offset
            offset += size
            align = max(align, a)
        r.size = (offset + align - 1) // align * align
        r.align = align
        r._laying_out = False

    def _order_interfaces(self):
        """Resolves bases, rejects cycles and numbers the vtable slots."""
        for d in self.decls:
            if isinstance(d, Interface):
                if d.base_name is None:
                    if d.name != "IUnknown":
                        raise IdlError(d.loc, f"interface '{d.name}' must derive from IUnknown, "
                                              "IDispatch or another interface")
                base = BUILTIN_INTERFACES.get(d.base_name) or self.names.get(d.base_name)
                if not isinstance(base, Interface):
                    raise IdlError(d.loc, f"unknown base interface '{d.base_name}'")
                d.base = base
        for d in self.decls:
            if isinstance(d, Interface):
                seen = set()
                i = d
                while i is not None and not i.builtin:
                    if i.name in seen:
                        raise IdlError(d.loc, f"interface '{d.name}' derives from itself")
                    seen.add(i.name)
                    i = i.base
        done = set()

        def number(i):
            if i.builtin or i.name in done:
                return
            number(i.base)
            slot = i.base.slots
            for m in i.methods:
                m.slot = slot
                slot += 1
            i.slots = slot
            done.add(i.name)

        for d in self.decls:
            if isinstance(d, Interface):
                number(d)

    def _method_attrs(self, m):
        a = m.attrs
        a.check({"id", "propget", "propput", "propputref", "helpstring", "helpcontext", "hidden",
                 "restricted", "source", "bindable", "defaultcollelem", "nonbrowsable", "local",
                 "call_as", "vararg", "notraceargs"}, f"method '{m.name}'")
        if a.has("vararg"):
            raise IdlError(a.loc_of("vararg"), "vararg is not supported")
        kinds = [k for k in ("propget", "propput", "propputref") if a.has(k)]
        if len(kinds) > 1:
            raise IdlError(m.loc, f"method '{m.name}' has more than one property attribute")
        m.invkind = {"propget": INVOKE_PROPERTYGET, "propput": INVOKE_PROPERTYPUT,
                     "propputref": INVOKE_PROPERTYPUTREF}.get(kinds[0] if kinds else None, INVOKE_FUNC)
        if a.has("id"):
            m.memid = self._memid(a)
        self._help_attrs(m, a)
        m.funcflags = a.flags((("hidden", FUNCFLAG_FHIDDEN), ("restricted", FUNCFLAG_FRESTRICTED),
                               ("source", FUNCFLAG_FSOURCE), ("bindable", FUNCFLAG_FBINDABLE),
                               ("defaultcollelem", FUNCFLAG_FDEFAULTCOLLELEM),
                               ("nonbrowsable", FUNCFLAG_FNONBROWSABLE)))
        m.ret = self.resolve_type(m.ret_typeref, allow_void=True)
        self._resolve_params(m)

    def _resolve_params(self, m):
        names = set()
        for idx, p in enumerate(m.params):
            a = p.attrs
            a.check({"in", "out", "retval", "optional", "defaultvalue", "lcid", "unique", "ref",
                     "string", "iid_is", "size_is", "length_is", "notrace"}, f"parameter '{p.name}'")
            p.type = self.resolve_type(p.typeref)
            if p.name in names:
                raise IdlError(p.loc, f"parameter '{p.name}' appears twice")
            names.add(p.name)
            flags = 0
            if a.has("in"):
                flags |= PARAMFLAG_FIN
            if a.has("out"):
                flags |= PARAMFLAG_FOUT
            if a.has("lcid"):
                flags |= PARAMFLAG_FLCID
                if p.type.value_vt() not in (VT_I4, VT_UI4):
                    raise IdlError(p.loc, "an lcid parameter must be a 32-bit integer")
            if a.has("retval"):
                flags |= PARAMFLAG_FRETVAL
                if idx != len(m.params) - 1:
                    raise IdlError(p.loc, "retval must be the last parameter")
                if not a.has("out"):
                    raise IdlError(p.loc, "a retval parameter must be [out]")
            if a.has("optional"):
                flags |= PARAMFLAG_FOPT
            if a.has("defaultvalue"):
                flags |= PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT
                t = p.type
                if t.is_pointer() and t.inner.kind == "base" and t.inner.vt == VT_VARIANT:
                    t = t.inner
                p.default = self.typed_value(t, evaluate(a.arg("defaultvalue"), self.constants),
                                             a.loc_of("defaultvalue"), f"default of '{p.name}'")
            if not flags & (PARAMFLAG_FIN | PARAMFLAG_FOUT):
                flags |= PARAMFLAG_FIN
            if flags & PARAMFLAG_FOUT and not p.type.is_pointer():
                raise IdlError(p.loc, f"[out] parameter '{p.name}' must be a pointer")
            p.flags = flags
        optional_seen = False
        for p in m.params:
            if p.flags & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID):
                continue
            if p.flags & PARAMFLAG_FOPT:
                optional_seen = True
            elif optional_seen:
                raise IdlError(p.loc, f"parameter '{p.name}' follows an optional parameter")
        if m.invkind in (INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF):
            if not [p for p in m.params if not p.flags & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID)]:
                raise IdlError(m.loc, f"property put '{m.name}' needs a value parameter")

    def _check_members(self, owner, members):
        """Shared dispatch identifiers must belong to one property; names map to one id."""
        by_id = {}
        by_name = {}
        for m in members:
            key = m.name.lower()
            if key in by_name and by_name[key][0] != m.memid:
                raise IdlError(m.loc, f"'{m.name}' has two dispatch identifiers in '{owner}'")
            by_name.setdefault(key, (m.memid, m))
            for other in by_id.get(m.memid, []):
                kinds = {other.invkind, m.invkind}
                if other.invkind == m.invkind or INVOKE_FUNC in kinds or other.name != m.name:
                    raise IdlError(m.loc, f"dispatch identifier {m.memid} of '{m.name}' is already "
                                          f"used by '{other.name}' in '{owner}'")
            by_id.setdefault(m.memid, []).append(m)

    def _resolve_interface(self, i):
        dispatch = i.derives_from("IDispatch")
        if i.dual and not dispatch:
            raise IdlError(i.loc, f"dual interface '{i.name}' must derive from IDispatch")
        for n, m in enumerate(i.methods):
            self._method_attrs(m)
            if m.memid is None:
                m.memid = 0x60000000 + m.slot
            if i.oleautomation and not (m.ret.kind == "base" and m.ret.vt == VT_HRESULT):
                raise IdlError(m.loc, f"method '{m.name}' of '{i.name}' must return HRESULT")
        self._check_members(i.name, i.chain_methods())

    def _resolve_dispinterface(self, d):
        for p in d.properties:
            p.attrs.check({"id", "readonly", "helpstring", "helpcontext", "hidden", "restricted",
                           "source", "bindable"}, f"property '{p.name}'")
            if not p.attrs.has("id"):
                raise IdlError(p.loc, f"property '{p.name}' needs an id")
            p.memid = self._memid(p.attrs)
            p.type = self.resolve_type(p.typeref)
            p.helpstring = self._string_attr(p.attrs, "helpstring")
            p.varflags = p.attrs.flags((("readonly", VARFLAG_FREADONLY), ("hidden", VARFLAG_FHIDDEN),
                                        ("restricted", VARFLAG_FRESTRICTED), ("source", VARFLAG_FSOURCE)))
        for m in d.methods:
            self._method_attrs(m)
            if m.memid is None:
                raise IdlError(m.loc, f"method '{m.name}' of dispinterface '{d.name}' needs an id")
        seen = {}
        for p in d.properties:
            if p.memid in seen:
                raise IdlError(p.loc, f"dispatch identifier {p.memid} is used twice in '{d.name}'")
            seen[p.memid] = p
        for m in d.methods:
            if m.memid in seen:
                raise IdlError(m.loc, f"dispatch identifier {m.memid} is used twice in '{d.name}'")
        self._check_members(d.name, d.methods)

    def _resolve_coclass(self, c):
        if not c.entries:
            raise IdlError(c.loc, f"coclass '{c.name}' implements no interface")
        for e in c.entries:
            e.attrs.check({"default", "source", "restricted", "defaultvtable"}, f"coclass entry '{e.name}'")
            decl = BUILTIN_INTERFACES.get(e.name) or self.names.get(e.name)
            wanted = Interface if e.kind == "interface" else Dispinterface
            if not isinstance(decl, wanted):
                raise IdlError(e.loc, f"unknown {e.kind} '{e.name}'")
            e.decl = decl
            e.flags = e.attrs.flags((("default", IMPLTYPEFLAG_FDEFAULT), ("source", IMPLTYPEFLAG_FSOURCE),
                                     ("restricted", IMPLTYPEFLAG_FRESTRICTED)))
        for source in (0, IMPLTYPEFLAG_FSOURCE):
            defaults = [e for e in c.entries
                        if e.flags & IMPLTYPEFLAG_FDEFAULT and e.flags & IMPLTYPEFLAG_FSOURCE == source]
            if len(defaults) > 1:
                raise IdlError(defaults[1].loc, f"coclass '{c.name}' has two default "
                                                f"{'source ' if source else ''}interfaces")

    def _check_guids(self):
        seen = {self.uuid: self}
        for d in self.decls:
            if d.uuid is None:
                continue
            if d.uuid in seen:
                raise IdlError(d.loc, f"uuid of '{d.name}' is already used by '{seen[d.uuid].name}'")
            seen[d.uuid] = d
