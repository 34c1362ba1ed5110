"""Expected-value patterns for transcript lines.

A pattern is plain JSON, read as follows:
- an object matches an object holding at least its keys, each matching;
- a list matches a list of the same length, element by element;
- a scalar matches an equal scalar (true never equals 1);
- an object with one "$" key is an operator:
    {"$in": [a, b]}            equal to one of the values
    {"$all": [p, q]}           matches every one of the patterns
    {"$bits": {"set": m, "clear": m}}
                               an integer or hex string with all bits of "set" on and
                               all bits of "clear" off (masks as integers or hex strings)
    {"$at_least": n}           a number not below n
    {"$same": "name.key.0"}    equal to a value taken from a line captured earlier
                               under "name" (dotted path: keys and list indexes)
    {"$wav_ms": "sounds/x.wav"} a number (or numeric string) within 1 of the length in
                               milliseconds of that wave file in the bundle's assets
    {"$nocase": "text"}        a string equal to "text" but for letter case (MCI
                               names, for one, are case-insensitive)
    {"$std_string": "text"}    the lower-case hex of the standard codec's encoding of
                               "text" as a string value
"""
import math
import pathlib
import wave


class MatchContext:
    """What operators need beyond the pattern: captured lines and the bundle."""

    def __init__(self, assets_dir: pathlib.Path):
        self.assets_dir = assets_dir
        self.captures = {}

    def captured(self, dotted: str):
        name, *keys = dotted.split(".")
        if name not in self.captures:
            raise KeyError(f"nothing captured as {name!r}")
        value = self.captures[name]
        for key in keys:
            value = value[int(key)] if isinstance(value, list) else value[key]
        return value

    def wav_milliseconds(self, relative: str) -> float:
        with wave.open(str(self.assets_dir / relative), "rb") as sound:
            return sound.getnframes() * 1000.0 / sound.getframerate()


def std_string_hex(text: str) -> str:
    """Returns the standard codec's encoding of a string value, as hex."""
    data = text.encode("utf-8")
    size = len(data)
    if size < 254:
        prefix = bytes([size])
    elif size <= 0xFFFF:
        prefix = bytes([254]) + size.to_bytes(2, "little")
    else:
        prefix = bytes([255]) + size.to_bytes(4, "little")
    return (bytes([7]) + prefix + data).hex()


def _as_int(value):
    if isinstance(value, bool):
        raise ValueError("a bool is not a bit mask")
    return value if isinstance(value, int) else int(str(value), 16)


def _as_number(value):
    if isinstance(value, bool):
        raise ValueError("a bool is not a number")
    return float(value)


def _check_bits(masks, actual):
    bits = _as_int(actual)
    set_mask = _as_int(masks.get("set", 0))
    clear_mask = _as_int(masks.get("clear", 0))
    if bits & set_mask != set_mask:
        return f"bits 0x{set_mask & ~bits:x} not set in 0x{bits:x}"
    if bits & clear_mask:
        return f"bits 0x{bits & clear_mask:x} set in 0x{bits:x}"
    return None


def _check_approx(expected, tolerance, actual):
    number = _as_number(actual)
    if math.isfinite(number) and abs(number - expected) <= tolerance:
        return None
    return f"{actual!r} is not within {tolerance} of {expected}"


def _check_in(pattern, actual, context):
    if any(_same_json(value, actual) for value in pattern["$in"]):
        return None
    return f"{actual!r} is none of {pattern['$in']!r}"


def _check_all(pattern, actual, context):
    for part in pattern["$all"]:
        reason = mismatch(part, actual, context)
        if reason is not None:
            return reason
    return None


def _check_at_least(pattern, actual, context):
    if _is_number(actual) and actual >= pattern["$at_least"]:
        return None
    return f"{actual!r} is below {pattern['$at_least']}"


def _check_same(pattern, actual, context):
    earlier = context.captured(pattern["$same"])
    if _same_json(earlier, actual):
        return None
    return f"{actual!r} differs from {pattern['$same']} = {earlier!r}"


def _check_nocase(pattern, actual, context):
    if isinstance(actual, str) and actual.casefold() == pattern["$nocase"].casefold():
        return None
    return f"{actual!r} is not {pattern['$nocase']!r} in any letter case"


def _check_std_string(pattern, actual, context):
    if actual == std_string_hex(pattern["$std_string"]):
        return None
    return f"{actual!r} is not the encoding of {pattern['$std_string']!r}"


# Each operator: (pattern object, actual value, context) -> reason or None.
_OPERATORS = {
    "$in": _check_in,
    "$all": _check_all,
    "$bits": lambda pattern, actual, context: _check_bits(pattern["$bits"], actual),
    "$at_least": _check_at_least,
    "$same": _check_same,
    "$wav_ms": lambda pattern, actual, context: _check_approx(
        context.wav_milliseconds(pattern["$wav_ms"]), 1, actual),
    "$nocase": _check_nocase,
    "$std_string": _check_std_string,
}


def _same_json(expected, actual) -> bool:
    return type(expected) is type(actual) and expected == actual or (
        _is_number(expected) and _is_number(actual) and expected == actual)


def _is_number(value) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _operator_of(pattern):
    if isinstance(pattern, dict):
        for key in pattern:
            if key in _OPERATORS:
                return key
    return None


def mismatch(pattern, actual, context: MatchContext, where: str = ""):
    """Returns None when `actual` matches `pattern`, else the first difference."""
    operator = _operator_of(pattern)
    if operator is not None:
        try:
            reason = _OPERATORS[operator](pattern, actual, context)
        except (KeyError, IndexError, TypeError, ValueError) as error:
            reason = f"{actual!r}: {error}"
        return None if reason is None else f"{where or 'value'}: {reason}"
    if isinstance(pattern, dict):
        if not isinstance(actual, dict):
            return f"{where or 'value'}: {actual!r} is not an object"
        for key, sub in pattern.items():
            inner = f"{where}.{key}" if where else key
            if key not in actual:
                return f"{inner}: missing"
            reason = mismatch(sub, actual[key], context, inner)
            if reason is not None:
                return reason
        return None
    if isinstance(pattern, list):
        if not isinstance(actual, list) or len(actual) != len(pattern):
            return f"{where or 'value'}: {actual!r} is not a list like {pattern!r}"
        for index, (sub, item) in enumerate(zip(pattern, actual)):
            reason = mismatch(sub, item, context, f"{where}[{index}]")
            if reason is not None:
                return reason
        return None
    if _same_json(pattern, actual):
        return None
    return f"{where or 'value'}: {actual!r}, expected {pattern!r}"
