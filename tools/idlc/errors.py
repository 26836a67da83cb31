"""The one error type of the compiler: a message tied to a place in an IDL file."""


class IdlError(Exception):
    def __init__(self, loc, message):
        super().__init__(message)
        self.loc = loc
        self.message = message

    def __str__(self):
        if self.loc is None:
            return self.message
        return f"{self.loc.file}:{self.loc.line}: {self.message}"


class Loc:
    __slots__ = ("file", "line")

    def __init__(self, file, line):
        self.file = file
        self.line = line
