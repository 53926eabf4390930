"""Explicit checks for the Python tests: unlike assert, which python -O
removes, a check always runs."""


class CheckFailed(AssertionError):
    """A check that did not hold; its text says what differed."""


def check(condition, what="a check failed"):
    """Raises CheckFailed with `what` (any value, shown as text) unless condition holds."""
    if not condition:
        raise CheckFailed(what if isinstance(what, str) else repr(what))
