#!/usr/bin/python3
"""Evaluates worksheet formulas as a worksheet would, for the functions the
Excel grammar writes: each formula file is pasted into the cell right of a
row's inputs (A2, B2, ... on row 2) and filled down the rows of a grid.

    excel_formula.py models.txt grid.txt

models.txt lists the formula files; grid.txt is "rows columns" and the rows.
Prints each formula's value on every row, "nan" where the cell shows an
error. A formula that is not one line, or that does not parse, fails the run.

What a worksheet does differently from the engine, and this evaluator too:
a literal keeps its first 15 significant digits; a result that overflows, a
division by zero and a function outside its domain are errors (#NUM!,
#DIV/0!), which pass through every operation; SIN, COS and TAN refuse
arguments of 2^27 or more; IF and CHOOSE evaluate only the argument they
choose, AND and OR all of theirs.
"""
import math
import re
import sys


class CellError(Exception):
    pass


def finite(v):
    if isinstance(v, bool):
        return v
    if v != v or v in (math.inf, -math.inf):
        raise CellError("#NUM!")
    return v


def number(v):
    if isinstance(v, bool):
        return 1.0 if v else 0.0
    return v


def cut15(text):
    """The literal as a worksheet keeps it: 15 significant digits, the rest cut."""
    m = re.fullmatch(r"(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?", text)
    whole, frac, exp = m.group(1) or "", m.group(2) or "", int(m.group(3) or 0)
    digits = whole + frac
    point = len(whole)
    lead = len(digits) - len(digits.lstrip("0"))
    kept = digits[:lead + 15]
    return float("0." + (kept or "0") + "e%d" % (point + exp)) if kept else 0.0


def trig(f):
    def g(x):
        if abs(x) >= 134217728.0:
            raise CellError("#NUM!")
        return f(x)
    return g


def domain(f):
    def g(*args):
        try:
            return finite(f(*args))
        except (ValueError, OverflowError, ZeroDivisionError):
            raise CellError("#NUM!")
    return g


def power(a, b):
    if a == 0.0 and b == 0.0:
        raise CellError("#NUM!")
    if a == 0.0 and b < 0.0:
        raise CellError("#DIV/0!")
    return math.pow(a, b)


FUNCTIONS = {
    "SQRT": domain(math.sqrt), "EXP": domain(math.exp), "LN": domain(math.log), "LOG10": domain(math.log10),
    "POWER": domain(power), "INT": domain(lambda x: float(math.floor(x))), "ABS": domain(abs),
    "TRUNC": domain(lambda x: float(math.trunc(x))), "SIN": domain(trig(math.sin)), "COS": domain(trig(math.cos)),
    "TAN": domain(trig(math.tan)), "ASIN": domain(math.asin), "ACOS": domain(math.acos), "ATAN": domain(math.atan),
    "SINH": domain(math.sinh), "COSH": domain(math.cosh), "TANH": domain(math.tanh),
}

TOKEN = re.compile(r"\s*(?:(\d+\.?\d*(?:[eE][+-]?\d+)?)|(\$?[A-Za-z_][A-Za-z0-9_.$]*)|(<>|<=|>=|[-+*/=<>(),]))")


def tokens(text):
    out, pos = [], 0
    text = text.rstrip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise SyntaxError("cannot read the formula at %r" % text[pos:pos + 30])
        out.append(("num", m.group(1)) if m.group(1) else ("name", m.group(2)) if m.group(2) else ("op", m.group(3)))
        pos = m.end()
    return out


# A parse tree of closures over an environment of names.
class Parser:
    def __init__(self, toks):
        self.t, self.i = toks, 0

    def peek(self):
        return self.t[self.i] if self.i < len(self.t) else (None, None)

    def take(self, value=None):
        tok = self.peek()
        if value is not None and tok[1] != value:
            raise SyntaxError("expected %r, found %r" % (value, tok[1]))
        self.i += 1
        return tok

    def expr(self):
        left = self.additive()
        while self.peek()[1] in ("=", "<>", "<", ">", "<=", ">="):
            op = self.take()[1]
            right = self.additive()
            left = self.compare(op, left, right)
        return left

    @staticmethod
    def compare(op, l, r):
        f = {"=": lambda a, b: a == b, "<>": lambda a, b: a != b, "<": lambda a, b: a < b,
             ">": lambda a, b: a > b, "<=": lambda a, b: a <= b, ">=": lambda a, b: a >= b}[op]
        return lambda env: f(number(l(env)), number(r(env)))

    def additive(self):
        left = self.term()
        while self.peek()[1] in ("+", "-"):
            op = self.take()[1]
            right = self.term()
            left = (lambda l, r: lambda env: finite(number(l(env)) + number(r(env))))(left, right) if op == "+" else \
                (lambda l, r: lambda env: finite(number(l(env)) - number(r(env))))(left, right)
        return left

    def term(self):
        left = self.unary()
        while self.peek()[1] in ("*", "/"):
            op = self.take()[1]
            right = self.unary()
            left = (lambda l, r: lambda env: finite(number(l(env)) * number(r(env))))(left, right) if op == "*" else \
                (lambda l, r: lambda env: divide(number(l(env)), number(r(env))))(left, right)
        return left

    def unary(self):
        if self.peek()[1] == "-":
            self.take()
            inner = self.unary()
            return lambda env: -number(inner(env))
        if self.peek()[1] == "+":
            self.take()
            return self.unary()
        return self.primary()

    def args(self):
        self.take("(")
        out = []
        if self.peek()[1] != ")":
            out.append(self.expr())
            while self.peek()[1] == ",":
                self.take()
                out.append(self.expr())
        self.take(")")
        return out

    def bindings(self, valued):
        """The names of LET (each with its value) or LAMBDA, then the body."""
        self.take("(")
        names = []
        while True:
            save = self.i
            k, name = self.take()
            if k == "name" and self.peek()[1] == ",":
                self.take(",")
                if valued:
                    names.append((name.upper(), self.expr()))
                    self.take(",")
                else:
                    names.append(name.upper())
                continue
            self.i = save
            body = self.expr()
            self.take(")")
            return names, body

    def primary(self):
        kind, value = self.take()
        if kind == "num":
            v = cut15(value)
            return lambda env: v
        if kind == "op" and value == "(":
            e = self.expr()
            self.take(")")
            return e
        if kind != "name":
            raise SyntaxError("unexpected %r" % value)
        upper = value.upper()
        if upper in ("TRUE", "FALSE") and self.peek()[1] != "(":
            return lambda env: upper == "TRUE"
        if self.peek()[1] != "(":
            return lambda env: env[upper]
        # LET and LAMBDA bind names, so their arguments are read here
        if upper == "LET":
            pairs, body = self.bindings(True)

            def let(env, pairs=pairs, body=body):
                inner = dict(env)
                for name, e in pairs:
                    inner[name] = e(inner)
                return body(inner)
            return let
        if upper == "LAMBDA":
            params, body = self.bindings(False)
            return lambda env: (lambda *a: body({**env, **dict(zip(params, a))}))
        args = self.args()
        if upper == "IF":
            c, a, b = args
            return lambda env: a(env) if number(c(env)) != 0 else b(env)
        if upper == "CHOOSE":
            def choose(env):
                k = int(number(args[0](env)))
                if k < 1 or k >= len(args):
                    raise CellError("#VALUE!")
                return args[k](env)
            return choose
        if upper == "AND":
            return lambda env: all([number(a(env)) != 0 for a in args])
        if upper == "OR":
            return lambda env: any([number(a(env)) != 0 for a in args])
        if upper == "NOT":
            return lambda env: not number(args[0](env))
        if upper == "OFFSET":
            # OFFSET($A2, 0, k): the row's input k
            return lambda env: env["#ROW"][int(number(args[2](env)))]
        if upper in FUNCTIONS:
            f = FUNCTIONS[upper]
            return lambda env: f(*[number(a(env)) for a in args])
        # a name bound by LET to a LAMBDA
        return lambda env: env[upper](*[number(a(env)) for a in args])


def divide(a, b):
    if b == 0.0:
        raise CellError("#DIV/0!")
    return finite(a / b)


def formula(text):
    if "\n" in text.rstrip("\r\n") or "\r" in text.rstrip("\r\n"):
        raise SyntaxError("the formula is not one line")
    text = text.strip()
    if not text.startswith("="):
        raise SyntaxError("a formula starts with =")
    p = Parser(tokens(text[1:]))
    e = p.expr()
    if p.i != len(p.t):
        raise SyntaxError("text after the formula: %r" % (p.t[p.i:p.i + 5],))
    return e


def main():
    with open(sys.argv[2]) as f:
        rows, columns = map(int, f.readline().split())
        grid = [[float(t) for t in f.readline().split()] for _ in range(rows)]
    out = []
    for path in open(sys.argv[1]).read().split():
        with open(path, newline="") as f:
            e = formula(f.read())
        for row in grid:
            try:
                out.append(repr(float(number(e({"#ROW": row})))))
            except CellError:
                out.append("nan")
    print("\n".join(out))


if __name__ == "__main__":
    main()
