"""Writes the event-proxy templates of a resolved library.

Every event interface gets one class template with a firing operation `Fire_<event>` per
event. An event interface is a dual interface or dispinterface named `I...Events` or
`D...Events`, or one that a coclass lists as a source. For `IXEvents` the proxy
`CProxyIXEvents<T>` derives from `IExtendedConnectionPointImpl` and calls each connected
sink directly; for `DXEvents` the proxy `CProxyDXEvents<T>` derives from
`CMarshalledConnectionPoint`, packs the arguments as variants in reverse order (`[out]`
arguments by reference) and invokes every marshalled sink with the event's dispatch
identifier. Each firing writes its "Dual event ..." or "Dispatch event ..." record first.
"""

import os
import re

from errors import IdlError
import header
import model as m

EVENT_NAME = re.compile(r"^[ID]\w*Events$")

# VARIANT union member of each scalar VARTYPE.
SCALAR_FIELDS = {
    m.VT_I1: "cVal", m.VT_UI1: "bVal", m.VT_I2: "iVal", m.VT_UI2: "uiVal", m.VT_I4: "lVal",
    m.VT_UI4: "ulVal", m.VT_INT: "intVal", m.VT_UINT: "uintVal", m.VT_I8: "llVal",
    m.VT_UI8: "ullVal", m.VT_R4: "fltVal", m.VT_R8: "dblVal", m.VT_BOOL: "boolVal",
    m.VT_ERROR: "scode", m.VT_DATE: "date", m.VT_CY: "cyVal",
}
VT_NAMES = {
    m.VT_I1: "VT_I1", m.VT_UI1: "VT_UI1", m.VT_I2: "VT_I2", m.VT_UI2: "VT_UI2", m.VT_I4: "VT_I4",
    m.VT_UI4: "VT_UI4", m.VT_INT: "VT_INT", m.VT_UINT: "VT_UINT", m.VT_I8: "VT_I8", m.VT_UI8: "VT_UI8",
    m.VT_R4: "VT_R4", m.VT_R8: "VT_R8", m.VT_BOOL: "VT_BOOL", m.VT_ERROR: "VT_ERROR",
    m.VT_DATE: "VT_DATE", m.VT_CY: "VT_CY", m.VT_BSTR: "VT_BSTR", m.VT_VARIANT: "VT_VARIANT",
    m.VT_DISPATCH: "VT_DISPATCH", m.VT_UNKNOWN: "VT_UNKNOWN",
}


def event_interfaces(lib):
    sources = {e.name for d in lib.decls if isinstance(d, m.Coclass)
               for e in d.entries if e.flags & m.IMPLTYPEFLAG_FSOURCE}
    return [d for d in lib.decls
            if isinstance(d, (m.Interface, m.Dispinterface)) and (EVENT_NAME.match(d.name) or d.name in sources)]


def trace_name(decl):
    """The default class name of the firing records: "IEngineEvents" -> "Engine"."""
    name = decl.name[1:]
    return name[:-len("Events")] if name.endswith("Events") else name


def object_vt(t):
    """VT_DISPATCH or VT_UNKNOWN for an interface type, else None."""
    if not t.is_interface():
        return None
    d = t.decl
    return m.VT_DISPATCH if isinstance(d, m.Dispinterface) or d.derives_from("IDispatch") else m.VT_UNKNOWN


def value_vt(t, loc):
    """The VARTYPE of a value of type t inside a variant."""
    if t.is_pointer() and object_vt(t.inner):
        return object_vt(t.inner)
    vt = t.value_vt()
    if vt == m.VT_HRESULT:
        return m.VT_ERROR
    if vt in SCALAR_FIELDS or vt in (m.VT_BSTR, m.VT_VARIANT):
        return vt
    raise IdlError(loc, f"an event argument of type '{t.cpp()}' cannot be passed to dispatch sinks")


def array_vt(t, loc):
    """The element VARTYPE of a SAFEARRAY argument, or None for any other type."""
    if t.kind != "safearray":
        return None
    vt = value_vt(t.inner, loc)
    if vt in (m.VT_DISPATCH, m.VT_UNKNOWN):
        raise IdlError(loc, "an event argument that is an array of objects cannot be passed to dispatch sinks")
    return vt


def arg_lines(p, slot):
    """Statements that store parameter p into the variant `slot`. An array is lent to the
    variant without a copy (the caller detaches it after the firing)."""
    t = p.type
    element = array_vt(t, p.loc)
    if element is not None:
        return [f"{slot}.vt = VT_ARRAY | {VT_NAMES[element]};", f"{slot}.parray = {p.name};"]
    by_ref = bool(p.flags & m.PARAMFLAG_FOUT) or (t.is_pointer() and not object_vt(t.inner))
    if by_ref:
        vt = value_vt(t.inner, p.loc)
        return [f"{slot}.vt = VT_BYREF | {VT_NAMES[vt]};", f"{slot}.byref = {p.name};"]
    vt = value_vt(t, p.loc)
    if vt in (m.VT_DISPATCH, m.VT_UNKNOWN):
        return [f"tav::events::SetObjectArg({slot}, {VT_NAMES[vt]}, {p.name});"]
    if vt == m.VT_BSTR:
        return [f"tav::events::SetBstrArg({slot}, {p.name});"]
    if vt == m.VT_VARIANT:
        return [f"::VariantCopy(&{slot}, &{p.name});"]
    return [f"{slot}.vt = {VT_NAMES[vt]};", f"{slot}.{SCALAR_FIELDS[vt]} = {p.name};"]


def record_value(p):
    """The record part of parameter p: its value, or its address for a type the records
    do not print (a VARIANT, a record, a real number)."""
    t = p.type
    printable = t.is_pointer() or t.kind == "safearray" or (
        t.kind == "decl" and isinstance(t.decl, m.Enum)) or (
        t.kind == "base" and t.vt not in (m.VT_VARIANT, m.VT_R4, m.VT_R8, m.VT_DATE, m.VT_CY, m.VT_DECIMAL))
    return p.name if printable else f"&{p.name}"


def record_line(kind, decl, meth):
    parts = [f'u"{kind} event "', f'tav::events::TraceName<T>(u"{trace_name(decl)}")',
             f'u".{meth.cpp_name()} has been invoked!"']
    # [notraceargs] on an event keeps its arguments out of the firing record, [notrace] on
    # a parameter that parameter alone.
    traced = [] if meth.attrs.has("notraceargs") else [p for p in meth.params if not p.attrs.has("notrace")]
    for i, p in enumerate(traced):
        parts.append(f'u"{" Parameters: <" if i == 0 else "> <"}{p.name}="')
        parts.append(record_value(p))
    if traced:
        parts.append('u">"')
    return f"    TAV_RECORD(morlisk::kInformation, {', '.join(parts)});"


def methods_of(decl):
    return decl.chain_methods() if isinstance(decl, m.Interface) else decl.methods


def dual_proxy(decl):
    w = [f"template <class T>",
         f"class CProxy{decl.name} : public IExtendedConnectionPointImpl<T, &IID_{decl.name}, ATL::CComDynamicUnkArray> {{",
         " public:"]
    for meth in methods_of(decl):
        args = ", ".join(p.name for p in meth.params)
        w.append(f"  HRESULT Fire_{meth.cpp_name()}({header.params_text(meth)}) {{")
        w.append(record_line("Dual", decl, meth))
        w.append(f"    this->template ForEachSink<{decl.name}>([&]({decl.name}* sink) {{ sink->{meth.cpp_name()}({args}); }});")
        w.append("    return S_OK;")
        w.append("  }")
    w.append("};")
    return w


def dispatch_proxy(decl):
    w = [f"template <class T>",
         f"class CProxy{decl.name} : public CMarshalledConnectionPoint<T, &DIID_{decl.name}> {{",
         " public:"]
    for meth in methods_of(decl):
        n = len(meth.params)
        w.append(f"  HRESULT Fire_{meth.cpp_name()}({header.params_text(meth)}) {{")
        w.append(record_line("Dispatch", decl, meth))
        if n:
            w.append(f"    ATL::CComVariant args[{n}];")
            for i, p in enumerate(meth.params):
                w.extend("    " + line for line in arg_lines(p, f"args[{n - 1 - i}]"))
        w.append(f"    DISPPARAMS params = {{{'args' if n else 'nullptr'}, nullptr, {n}, 0}};")
        w.append("    ATL::CComVariant result;")
        w.append(f"    this->InvokeAll({header.int32_text(meth.memid)}, &params, &result);")
        for i, p in enumerate(meth.params):
            if p.type.kind == "safearray":
                w.append(f"    args[{n - 1 - i}].vt = VT_EMPTY;  // lent, not owned")
        w.append("    return S_OK;")
        w.append("  }")
    w.append("};")
    return w


def emit(lib, source_path):
    stem = os.path.splitext(os.path.basename(source_path))[0]
    w = [f"// Generated by idlc from {os.path.basename(source_path)}: do not edit.",
         "// Event proxies: one firing operation per event of every event interface.",
         "#pragma once",
         "",
         f'#include "{stem}.h"',
         '#include "core/ExtendedConnectionPoint.h"',
         '#include "core/MarshalledConnectionPoint.h"',
         ""]
    for decl in event_interfaces(lib):
        w.extend(dual_proxy(decl) if isinstance(decl, m.Interface) else dispatch_proxy(decl))
        w.append("")
    return "\n".join(w)
