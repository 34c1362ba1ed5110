#!/usr/bin/env python3
"""Writes the demo application bundle that the engine stand-in runs.

data/flutter_assets/assets/sounds/new_order.wav is a short generated chime;
icudtl.dat and app.so are placeholders: the host treats the bundle as opaque.
"""
import math
import pathlib
import struct
import sys
import wave


def write_chime(path: pathlib.Path) -> None:
    rate = 22050
    frames = bytearray()
    for tone, length in ((880.0, 0.12), (1318.5, 0.18)):
        count = int(rate * length)
        for i in range(count):
            fade = min(1.0, (count - i) / (rate * 0.03))
            sample = int(12000 * fade * math.sin(2 * math.pi * tone * i / rate))
            frames += struct.pack("<h", sample)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


def main() -> None:
    data = pathlib.Path(sys.argv[1])
    sounds = data / "flutter_assets" / "assets" / "sounds"
    sounds.mkdir(parents=True, exist_ok=True)
    write_chime(sounds / "new_order.wav")
    (data / "flutter_assets" / "AssetManifest.json").write_text(
        '{"assets/sounds/new_order.wav":["assets/sounds/new_order.wav"]}\n')
    (data / "icudtl.dat").write_bytes(b"Tavolinix demo ICU data placeholder\n")
    (data / "app.so").write_bytes(b"Tavolinix demo application library placeholder\n")


if __name__ == "__main__":
    main()
