"""Recursive-descent parser of the IDL subset into an unresolved `model.Library`."""

from errors import IdlError
from lexer import Token
import model as m

UNSIGNED_WORDS = ("char", "short", "long", "int", "hyper", "__int64")
PRECEDENCE = [("|",), ("^",), ("&",), ("<<", ">>"), ("+", "-"), ("*", "/", "%")]


class Parser:
    def __init__(self, source, path):
        self.source = source
        self.tokens = source.tokenize_file(path)
        self.pos = 0
        self.lib = m.Library()
        self.in_library = False

    # -- token helpers ------------------------------------------------------

    def peek(self, offset=0):
        i = self.pos + offset
        if i < len(self.tokens):
            return self.tokens[i]
        last = self.tokens[-1].loc if self.tokens else None
        return Token("eof", None, last)

    def next(self):
        t = self.peek()
        self.pos += 1
        return t

    def at(self, value, offset=0):
        t = self.peek(offset)
        return t.kind in ("punct", "ident") and t.value == value

    def accept(self, value):
        if self.at(value):
            return self.next()
        return None

    def expect(self, value):
        t = self.peek()
        if not self.at(value):
            raise IdlError(t.loc, f"expected '{value}' but found {self.describe(t)}")
        return self.next()

    def ident(self, what="a name"):
        t = self.peek()
        if t.kind != "ident":
            raise IdlError(t.loc, f"expected {what} but found {self.describe(t)}")
        return self.next()

    @staticmethod
    def describe(t):
        if t.kind == "eof":
            return "the end of the file"
        if t.kind == "string":
            return f'"{t.value}"'
        return f"'{t.value}'"

    def splice(self, path_token):
        """Inserts the tokens of an imported file at the current position."""
        path = self.source.resolve(path_token.value, path_token.loc.file, path_token.loc)
        self.tokens[self.pos:self.pos] = self.source.tokenize_file(path, path_token.loc)

    # -- top level ----------------------------------------------------------

    def parse(self):
        while self.peek().kind != "eof":
            self.item()
        return self.lib

    def item(self):
        t = self.peek()
        if self.accept(";"):
            return
        if self.at("import"):
            self.next()
            names = [self.string()]
            while self.accept(","):
                names.append(self.string())
            self.expect(";")
            for n in reversed(names):
                self.splice(n)
            return
        if self.at("importlib"):
            self.next()
            self.expect("(")
            name = self.string()
            self.expect(")")
            self.expect(";")
            if name.value.lower() != "stdole2.tlb":
                raise IdlError(name.loc, f"only importlib(\"stdole2.tlb\") is supported")
            return
        if self.at("cpp_quote"):
            self.next()
            self.expect("(")
            self.string()
            self.expect(")")
            self.accept(";")
            return
        if self.at("typedef"):
            self.typedef()
            return
        attrs = self.attributes()
        t = self.peek()
        if t.kind != "ident":
            raise IdlError(t.loc, f"expected a declaration but found {self.describe(t)}")
        handler = {
            "library": self.library, "interface": self.interface, "dispinterface": self.dispinterface,
            "enum": self.enum_decl, "struct": self.struct_decl, "module": self.module,
            "coclass": self.coclass,
        }.get(t.value)
        if handler is None:
            raise IdlError(t.loc, f"unexpected '{t.value}'")
        handler(attrs)

    def string(self):
        t = self.peek()
        if t.kind != "string":
            raise IdlError(t.loc, f"expected a string but found {self.describe(t)}")
        return self.next()

    # -- attributes ---------------------------------------------------------

    def attributes(self):
        start = self.peek().loc
        attrs = m.Attrs(start)
        if not self.accept("["):
            return attrs
        while True:
            name = self.ident("an attribute")
            args = []
            if self.accept("("):
                if name.value == "uuid":
                    args.append(self.uuid_text(name))
                else:
                    args.append(self.expr())
                    while self.accept(","):
                        args.append(self.expr())
                    self.expect(")")
            if name.value in attrs.items:
                raise IdlError(name.loc, f"attribute '{name.value}' is given twice")
            attrs.items[name.value] = (name.loc, args)
            if self.accept("]"):
                return attrs
            self.expect(",")

    def uuid_text(self, name):
        if self.peek().kind == "string":
            text = self.next().value
        else:
            parts = []
            while not self.at(")"):
                t = self.next()
                if t.kind == "eof":
                    raise IdlError(name.loc, "unterminated uuid")
                parts.append(t.value)
            text = "".join(parts)
        self.expect(")")
        return m.Expr(name.loc, "str", [text])

    # -- expressions --------------------------------------------------------

    def expr(self, level=0):
        if level == len(PRECEDENCE):
            return self.unary()
        left = self.expr(level + 1)
        while self.peek().kind == "punct" and self.peek().value in PRECEDENCE[level]:
            op = self.next()
            right = self.expr(level + 1)
            left = m.Expr(op.loc, op.value, [left, right])
        return left

    def unary(self):
        t = self.peek()
        for sym, op in (("-", "neg"), ("~", "bnot"), ("!", "not")):
            if self.accept(sym):
                return m.Expr(t.loc, op, [self.unary()])
        if self.accept("+"):
            return self.unary()
        if self.accept("("):
            e = self.expr()
            self.expect(")")
            return e
        t = self.next()
        if t.kind == "number":
            return m.Expr(t.loc, "num", [self.number(t), t.value])
        if t.kind == "string":
            return m.Expr(t.loc, "str", [t.value])
        if t.kind == "ident":
            return m.Expr(t.loc, "name", [t.value])
        raise IdlError(t.loc, f"expected a value but found {self.describe(t)}")

    @staticmethod
    def number(t):
        text = t.value.rstrip("uUlL")
        if text.lower().startswith("0x"):
            return int(text, 16)
        if "." in text or "e" in text.lower():
            return float(text.rstrip("fF"))
        return int(text, 10)

    # -- types --------------------------------------------------------------

    def type_ref(self):
        loc = self.peek().loc
        self.accept("const")
        if self.accept("SAFEARRAY"):
            self.expect("(")
            inner = self.type_ref()
            self.expect(")")
            ref = m.TypeRef(loc, safearray_of=inner)
        else:
            ref = m.TypeRef(loc, name=self.type_name())
        self.accept("const")
        while self.accept("*"):
            ref.pointers += 1
            self.accept("const")
        return ref

    def type_name(self):
        if self.accept("unsigned"):
            if self.peek().kind == "ident" and self.peek().value in UNSIGNED_WORDS:
                word = self.next().value
                return "unsigned " + ("__int64" if word == "__int64" else word)
            return "unsigned int"
        if self.accept("signed"):
            if self.peek().kind == "ident" and self.peek().value in UNSIGNED_WORDS:
                return self.next().value
            return "int"
        if self.at("enum") or self.at("struct"):
            self.next()
        return self.ident("a type").value

    # -- declarations -------------------------------------------------------

    def library(self, attrs):
        start = self.expect("library")
        if self.in_library or self.lib.name is not None:
            raise IdlError(start.loc, "only one library block is allowed")
        name = self.ident("the library name")
        self.lib.loc, self.lib.name, self.lib.attrs = name.loc, name.value, attrs
        self.expect("{")
        self.in_library = True
        while not self.accept("}"):
            if self.peek().kind == "eof":
                raise IdlError(start.loc, f"library '{name.value}' is not closed")
            self.item()
        self.in_library = False
        self.accept(";")

    def interface(self, attrs):
        self.expect("interface")
        name = self.ident("an interface name")
        if self.accept(";"):
            decl = m.Interface(name.loc, name.value, attrs)
            self.lib.declare(decl)
            return
        base = None
        if self.accept(":"):
            base = self.ident("a base interface").value
        self.expect("{")
        methods = []
        while not self.accept("}"):
            methods.append(self.method())
        self.accept(";")
        decl = m.Interface(name.loc, name.value, attrs, base_name=base, methods=methods)
        decl.defined = True
        self.lib.declare(decl)

    def method(self):
        attrs = self.attributes()
        ret = self.type_ref()
        name = self.ident("a method name")
        self.expect("(")
        params = []
        if self.at("void") and self.at(")", 1):
            self.next()
        elif not self.at(")"):
            params.append(self.param())
            while self.accept(","):
                params.append(self.param())
        self.expect(")")
        self.expect(";")
        return m.Method(name.loc, name.value, ret, params, attrs)

    def param(self):
        attrs = self.attributes()
        typeref = self.type_ref()
        name = self.ident("a parameter name")
        if self.at("["):
            raise IdlError(name.loc, "array parameters are not supported")
        return m.Param(name.loc, name.value, typeref, attrs)

    def dispinterface(self, attrs):
        self.expect("dispinterface")
        name = self.ident("a dispinterface name")
        if self.accept(";"):
            raise IdlError(name.loc, "forward declarations of dispinterfaces are not supported")
        self.expect("{")
        props, methods = [], []
        if self.accept("properties"):
            self.expect(":")
            while not (self.at("methods") and self.at(":", 1)) and not self.at("}"):
                pattrs = self.attributes()
                typeref = self.type_ref()
                pname = self.ident("a property name")
                self.expect(";")
                props.append(m.DispProperty(pname.loc, pname.value, typeref, pattrs))
        if self.accept("methods"):
            self.expect(":")
            while not self.at("}"):
                methods.append(self.method())
        if self.at("interface"):
            raise IdlError(self.peek().loc, "dispinterfaces over an interface are not supported")
        self.expect("}")
        self.accept(";")
        self.lib.declare(m.Dispinterface(name.loc, name.value, attrs, props, methods))

    def typedef(self):
        start = self.expect("typedef")
        attrs = self.attributes()
        if self.at("enum"):
            self.enum_decl(attrs, typedef=True)
        elif self.at("struct"):
            self.struct_decl(attrs, typedef=True)
        else:
            raise IdlError(start.loc, "only typedefs of enums and structs are supported")

    def _tag(self):
        """`enum tag {` ... `} name;` (typedef) or `enum name {` ... `};`."""
        tag = None
        if self.peek().kind == "ident":
            tag = self.next()
        self.expect("{")
        return tag

    def _closing_name(self, tag, typedef, what):
        if typedef:
            name = self.ident(f"the {what} name")
            self.expect(";")
            return name
        self.accept(";")
        if tag is None:
            raise IdlError(self.peek().loc, f"{what} needs a name")
        return tag

    def enum_decl(self, attrs, typedef=False):
        self.expect("enum")
        tag = self._tag()
        members = []
        while not self.accept("}"):
            mattrs = self.attributes()
            mname = self.ident("an enum member")
            expr = self.expr() if self.accept("=") else None
            members.append(m.EnumMember(mname.loc, mname.value, expr, mattrs))
            if not self.accept(","):
                self.expect("}")
                break
        name = self._closing_name(tag, typedef, "enum")
        self.lib.declare(m.Enum(name.loc, name.value, tag.value if tag else None, attrs, members),
                         tag.value if tag else None)

    def struct_decl(self, attrs, typedef=False):
        self.expect("struct")
        tag = self._tag()
        fields = []
        while not self.accept("}"):
            fattrs = self.attributes()
            typeref = self.type_ref()
            fname = self.ident("a field name")
            count = None
            if self.accept("["):
                count = self.expr()
                self.expect("]")
            self.expect(";")
            fields.append(m.Field(fname.loc, fname.value, typeref, fattrs, count))
        name = self._closing_name(tag, typedef, "struct")
        self.lib.declare(m.Record(name.loc, name.value, tag.value if tag else None, attrs, fields),
                         tag.value if tag else None)

    def module(self, attrs):
        self.expect("module")
        name = self.ident("a module name")
        self.expect("{")
        consts = []
        while not self.accept("}"):
            cattrs = self.attributes()
            if not self.accept("const"):
                raise IdlError(self.peek().loc, "modules may only hold constants")
            typeref = self.type_ref()
            cname = self.ident("a constant name")
            self.expect("=")
            expr = self.expr()
            self.expect(";")
            consts.append(m.Const(cname.loc, cname.value, typeref, expr, cattrs))
        self.accept(";")
        self.lib.declare(m.Module(name.loc, name.value, attrs, consts))

    def coclass(self, attrs):
        self.expect("coclass")
        name = self.ident("a coclass name")
        self.expect("{")
        entries = []
        while not self.accept("}"):
            eattrs = self.attributes()
            kind = self.next()
            if kind.value not in ("interface", "dispinterface"):
                raise IdlError(kind.loc, f"expected 'interface' or 'dispinterface' but found {self.describe(kind)}")
            ename = self.ident("an interface name")
            self.expect(";")
            entries.append(m.CoclassEntry(ename.loc, kind.value, ename.value, eattrs))
        self.accept(";")
        self.lib.declare(m.Coclass(name.loc, name.value, attrs, entries))


def parse(source, path):
    lib = Parser(source, path).parse()
    lib.resolve()
    return lib
