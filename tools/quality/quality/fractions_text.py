"""Exact fractions written as text: "n/d" in lowest terms, "n" for whole numbers, "0"."""

from fractions import Fraction


def fraction_to_text(value: Fraction) -> str:
    """Write an exact fraction the way truth files hold it."""
    value = Fraction(value)
    if value.denominator == 1:
        return str(value.numerator)
    return f"{value.numerator}/{value.denominator}"


def text_to_fraction(text) -> Fraction:
    """Read a fraction written as "n/d" or "n" (an int is accepted too); ValueError when malformed."""
    if isinstance(text, bool):
        raise ValueError(f"not a fraction: {text!r}")
    if isinstance(text, int):
        return Fraction(text)
    if not isinstance(text, str) or len(text) > 40:
        raise ValueError(f"not a fraction: {text!r}")
    numerator, slash, denominator = text.strip().partition("/")
    if slash:
        return Fraction(int(numerator), int(denominator))
    return Fraction(int(numerator))
