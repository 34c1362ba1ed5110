"""Reads the target and the working folder of a Windows shortcut (.lnk),
from the fields Windows' shell link format defines (MS-SHLLINK)."""
import pathlib
import struct

HAS_ID_LIST, HAS_LINK_INFO = 0x1, 0x2
HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR = 0x4, 0x8, 0x10
IS_UNICODE = 0x80


def read_shortcut(path: pathlib.Path) -> dict:
    """Returns {"target": ..., "working_dir": ...} (None where absent)."""
    data = path.read_bytes()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = 0x4C
    if flags & HAS_ID_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    target = None
    if flags & HAS_LINK_INFO:
        info_size, header_size, _, _, base_offset = struct.unpack_from("<5I", data, offset)
        if header_size >= 0x24:
            unicode_offset = struct.unpack_from("<I", data, offset + 0x1C)[0]
            start = offset + unicode_offset
            end = start
            while data[end:end + 2] != b"\0\0":
                end += 2
            target = data[start:end].decode("utf-16-le")
        else:
            start = offset + base_offset
            target = data[start:data.index(b"\0", start)].decode("cp1252")
        offset += info_size
    strings = {}
    for name, flag in (("name", HAS_NAME), ("relative", HAS_RELATIVE_PATH),
                       ("working_dir", HAS_WORKING_DIR)):
        if flags & flag:
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2
            width = 2 if flags & IS_UNICODE else 1
            raw = data[offset:offset + count * width]
            # NOTE: Wine counts the terminating NUL in the length.
            strings[name] = raw.decode("utf-16-le" if width == 2 else "cp1252").rstrip("\0")
            offset += count * width
    return {"target": target, "working_dir": strings.get("working_dir")}
