#!/usr/bin/env python3
"""Writes the codec fuzzer's seed inputs into corpus/ beside this script.

The bytes are spelled out here by hand from the wire format, not produced by
the host's own encoder, so a seed cannot inherit a mistake of the code under
test. Seeds are named seed-<what>; inputs that scripts/fuzz --merge-into-corpus merges
in later carry libFuzzer's hash names and are left alone. Run it again after
changing a seed and commit the result.
"""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


class Message:
    """Bytes of one message; padding counts from its first byte."""

    def __init__(self, prefix=b""):
        self.data = bytearray(prefix)

    def pad(self, alignment):
        self.data += bytes(-len(self.data) % alignment)

    def size(self, count):
        if count < 254:
            self.data.append(count)
        elif count <= 0xFFFF:
            self.data += b"\xfe" + struct.pack("<H", count)
        else:
            self.data += b"\xff" + struct.pack("<I", count)

    def value(self, v):
        """Appends a Python value: None, bool, int (tag 3 when it fits),
        float, str, bytes, list, dict (or Entries), a Typed list, or Raw bytes."""
        if isinstance(v, Raw):
            self.data += v.data
        elif v is None:
            self.data.append(0)
        elif v is True or v is False:
            self.data.append(1 if v else 2)
        elif isinstance(v, int):
            fits32 = -(2**31) <= v < 2**31
            self.data += bytes([3]) + struct.pack("<i", v) if fits32 else bytes([4]) + struct.pack("<q", v)
        elif isinstance(v, float):
            self.data.append(6)
            self.pad(8)
            self.data += struct.pack("<d", v)
        elif isinstance(v, str):
            text = v.encode("utf-8")
            self.data.append(7)
            self.size(len(text))
            self.data += text
        elif isinstance(v, bytes):
            self.data.append(8)
            self.size(len(v))
            self.data += v
        elif isinstance(v, Typed):
            self.data.append(v.tag)
            self.size(len(v.items))
            self.pad(struct.calcsize(v.fmt))
            for item in v.items:
                self.data += struct.pack(v.fmt, item)
        elif isinstance(v, list):
            self.data.append(12)
            self.size(len(v))
            for item in v:
                self.value(item)
        elif isinstance(v, (dict, Entries)):
            entries = list(v.items())
            self.data.append(13)
            self.size(len(entries))
            for key, item in entries:
                self.value(key)
                self.value(item)
        else:
            raise TypeError(v)
        return self


class Typed:
    """A typed list: tag 9 int32, 10 int64, 11 float64, 14 float32."""

    FORMATS = {9: "<i", 10: "<q", 11: "<d", 14: "<f"}

    def __init__(self, tag, items):
        self.tag, self.fmt, self.items = tag, self.FORMATS[tag], items


class Entries:
    """Map entries in the given order, for keys that a dict cannot hold."""

    def __init__(self, *pairs):
        self.pairs = pairs

    def items(self):
        return self.pairs


class Raw:
    """Bytes taken as they are, for what the writer above never produces."""

    def __init__(self, data):
        self.data = data


def call(name, argument=None):
    return Message().value(name).value(argument).data


def success(value=None):
    return Message(b"\x00").value(value).data


def error(code, message=None, details=None, *stack_trace):
    envelope = Message(b"\x01").value(code).value(message).value(details)
    for text in stack_trace:
        envelope.value(text)
    return envelope.data


# One value of each tag, by tag. A large integer arrives as hex digits and is
# read as text.
EVERY_TAG = {
    0: None, 1: True, 2: False, 3: 7, 4: -(2**40), 5: Raw(b"\x05\x0a" + b"1234567890"),
    6: 2.5, 7: "gr\u00fc\u00dfe", 8: b"\x00\x01\xff", 9: Typed(9, [1, -1]),
    10: Typed(10, [2**40]), 11: Typed(11, [0.5, -0.0]), 12: [1, "two", [None]],
    13: {"key": 1, 2: "value"}, 14: Typed(14, [1.5]),
}

SEEDS = {
    # The window-control channel's calls, as the application sends them.
    "call-toggleFullscreen": call("toggleFullscreen"),
    "call-isFullscreen": call("isFullscreen"),
    "call-initTray": call("initTray"),
    "call-destroyTray": call("destroyTray"),
    "call-playSound": call("playSound", "sounds/new_order.mp3"),
    "call-playSound-map": call("playSound", {"path": "sounds/new_order.mp3"}),
    "call-onTrayEvent": call("onTrayEvent", "trayIconClicked"),
    "call-every-tag": call("test", list(EVERY_TAG.values())),
    # Replies.
    "reply-success-null": success(),
    "reply-success-true": success(True),
    "reply-success-false": success(False),
    "reply-error": error("INVALID_ARG", "playSound requires a string asset path"),
    "reply-error-null-message": error("UNAVAILABLE"),
    "reply-error-details": error("FAILED", "with details", {"code": 5, "retry": [1.0, 2.0]}),
    "reply-error-stack-trace": error("FAILED", "from elsewhere", None, "at main (app.dart:1)"),
    "reply-not-implemented": b"",
    # Size prefixes: the 16-bit form at its lower bound, and both long forms
    # used for small sizes, which readers accept.
    "reply-success-size16": success("x" * 254),
    "reply-success-size16-short": success(Raw(b"\x07\xfe\x03\x00abc")),
    "reply-success-size32-short": success(Raw(b"\x08\xff\x02\x00\x00\x00\x01\x02")),
    # Typed lists, empty ones included, are padded even when they hold nothing.
    "reply-success-empty-typed-lists": success([Typed(9, []), Typed(10, []), Typed(11, []), Typed(14, [])]),
    # Keys that hold a NaN: once ordered in a cycle (see the replay test).
    "reply-success-map-nan-list-keys": success(Entries(
        (Typed(11, [0.0, 5.0]), None), (Typed(11, [2.0, 0.0]), None),
        (Typed(11, [float("nan"), 1.0]), None))),
}
# Each tag once as the whole result, so that its padding starts at offset 2.
SEEDS.update({f"reply-success-tag-{tag:02d}": success(v) for tag, v in EVERY_TAG.items()})


def main():
    CORPUS.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        (CORPUS / f"seed-{name}").write_bytes(bytes(data))
    print(f"{len(SEEDS)} seeds in {CORPUS}")


if __name__ == "__main__":
    main()
