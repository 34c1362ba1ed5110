"""Reads the resources of a Windows PE file (executable or DLL): enough of the
format to find the version block's strings, the manifest and the icons.
"""
import struct

# NotPortableExecutable is raised from here too: callers catch it by this module.
from pe_image import RESOURCE_DIRECTORY, NotPortableExecutable, PeImage  # noqa: F401

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(data: bytes) -> dict:
    """Returns {(type, name, language): bytes} for every resource; types and
    names are ints, or strings for named ones. {} when there are none."""
    image = PeImage(data)
    root_rva, root_size = image.directory(RESOURCE_DIRECTORY)
    if root_rva == 0 or root_size == 0:
        return {}
    file_offset = image.file_offset
    root = file_offset(root_rva)

    def entry_name(value: int):
        if value & 0x80000000:
            at = root + (value & 0x7FFFFFFF)
            length, = struct.unpack_from("<H", data, at)
            return data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        return value

    def walk(offset: int, path: tuple, found: dict):
        named, numbered = struct.unpack_from("<HH", data, root + offset + 12)
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", data, root + offset + 16 + 8 * index)
            here = path + (entry_name(name),)
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, here, found)
            else:
                rva, size = struct.unpack_from("<II", data, root + target)
                start = file_offset(rva)
                found[here] = data[start:start + size]
        return found

    return walk(0, (), {})


def first_of_type(data: bytes, resource_type: int):
    """Returns the first resource of a type, or None."""
    for (kind, _, _), blob in sorted(resources(data).items(), key=lambda item: str(item[0])):
        if kind == resource_type:
            return blob
    return None


def _version_node(blob: bytes, offset: int):
    """Returns (key, value bytes, value type, children offsets, end) of one
    VS_VERSIONINFO node."""
    length, value_length, value_type = struct.unpack_from("<HHH", blob, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = blob[key_start:key_end].decode("utf-16-le")
    value_start = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = blob[value_start:value_start + value_bytes]
    child = (value_start + value_bytes + 3) & ~3
    children = []
    while child < end:
        child_length, = struct.unpack_from("<H", blob, child)
        if child_length == 0:
            break
        children.append(child)
        child = (child + child_length + 3) & ~3
    return key, value, value_type, children, end


def version_strings(data: bytes) -> dict:
    """Returns the StringFileInfo values of a PE file ({} when it has none)."""
    blob = first_of_type(data, RT_VERSION)
    if not blob:
        return {}
    values = {}
    _, _, _, children, _ = _version_node(blob, 0)
    for child in children:
        key, _, _, tables, _ = _version_node(blob, child)
        if key != "StringFileInfo":
            continue
        for table in tables:
            for string in _version_node(blob, table)[3]:
                name, value, _, _, _ = _version_node(blob, string)
                values[name] = value.decode("utf-16-le").rstrip("\0")
    return values


def fixed_file_version(data: bytes) -> tuple:
    """Returns the four numbers of the fixed file version, or None."""
    blob = first_of_type(data, RT_VERSION)
    if not blob:
        return None
    _, value, _, _, _ = _version_node(blob, 0)
    if len(value) < 16:
        return None
    most, least = struct.unpack_from("<II", value, 8)
    return (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)
