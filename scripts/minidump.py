"""Reading and re-pointing a Windows minidump: its modules (name, base, size,
timestamp), the exception and its thread. Only the streams a crash report
needs; the format is Microsoft's MINIDUMP_* structures (minidumpapiset.h)."""
import dataclasses
import pathlib
import struct

MODULE_LIST_STREAM = 4
EXCEPTION_STREAM = 6
MODULE_SIZE = 108

# The codes a crash of this host can end with; others are shown in hex alone.
EXCEPTION_NAMES = {
    0xC0000005: "EXCEPTION_ACCESS_VIOLATION",
    0xC0000006: "EXCEPTION_IN_PAGE_ERROR",
    0xC000001D: "EXCEPTION_ILLEGAL_INSTRUCTION",
    0xC0000025: "EXCEPTION_NONCONTINUABLE_EXCEPTION",
    0xC000008C: "EXCEPTION_ARRAY_BOUNDS_EXCEEDED",
    0xC0000094: "EXCEPTION_INT_DIVIDE_BY_ZERO",
    0xC0000095: "EXCEPTION_INT_OVERFLOW",
    0xC00000FD: "EXCEPTION_STACK_OVERFLOW",
    0xC0000374: "STATUS_HEAP_CORRUPTION",
    0xC0000409: "STATUS_STACK_BUFFER_OVERRUN (fail fast)",
    0xC0000602: "STATUS_FAIL_FAST_EXCEPTION",
    0x40000015: "STATUS_FATAL_APP_EXIT (abort)",
    0x80000003: "EXCEPTION_BREAKPOINT",
    0xE06D7363: "C++ exception (Visual C++)",
    0x20474343: "C++ exception (GCC runtime)",
    # The host's own records of crashes that come without an exception.
    0xE0545801: "Tavolinix: abort() (SIGABRT)",
    0xE0545802: "Tavolinix: std::terminate",
    0xE0545803: "Tavolinix: pure virtual call",
    0xE0545804: "Tavolinix: invalid parameter to the C runtime",
    # The watchdog's (host/common/crash_codes.h): the exception record of a
    # hang dump, on the window's thread, and the exit code of a hung
    # instance it ended.
    0xE0545805: "Tavolinix: not responding (hang dump by the watchdog)",
    0xE0545806: "Tavolinix: ended by the watchdog after not responding",
}
ACCESS_KINDS = {0: "reading", 1: "writing", 8: "executing"}


class NotAMinidump(Exception):
    """The file is not a minidump, or lacks a stream a report needs."""


@dataclasses.dataclass(frozen=True)
class Module:
    path: str
    base: int
    size: int
    timestamp: int
    name_offset: int  # where the module's ModuleNameRva is, for re-pointing

    @property
    def name(self) -> str:
        return self.path.replace("\\", "/").rsplit("/", 1)[-1]

    def contains(self, address: int) -> bool:
        return self.base <= address < self.base + self.size


@dataclasses.dataclass
class CrashException:
    thread_id: int
    code: int
    address: int
    parameters: list

    @property
    def name(self) -> str:
        return EXCEPTION_NAMES.get(self.code, "unknown exception")

    def detail(self) -> str:
        """What the code's parameters say (an access violation's kind and
        address), or an empty text."""
        if self.code == 0xC0000005 and len(self.parameters) >= 2:
            kind = ACCESS_KINDS.get(self.parameters[0], f"access kind {self.parameters[0]}")
            return f"{kind} address {self.parameters[1]:#x}"
        return ""


class Minidump:
    def __init__(self, data: bytes):
        if data[:4] != b"MDMP":
            raise NotAMinidump("no MDMP signature")
        self.data = data
        count, directory = struct.unpack_from("<II", data, 8)
        self.streams = {}
        for index in range(count):
            kind, size, offset = struct.unpack_from("<III", data, directory + 12 * index)
            self.streams[kind] = (offset, size)
        self.modules = self._modules()
        self.exception = self._exception()

    def _string(self, offset: int) -> str:
        length = struct.unpack_from("<I", self.data, offset)[0]
        return self.data[offset + 4:offset + 4 + length].decode("utf-16-le")

    def _modules(self) -> list:
        if MODULE_LIST_STREAM not in self.streams:
            raise NotAMinidump("no module list")
        offset, _ = self.streams[MODULE_LIST_STREAM]
        count = struct.unpack_from("<I", self.data, offset)[0]
        modules = []
        for index in range(count):
            entry = offset + 4 + MODULE_SIZE * index
            base, size, _, timestamp, name = struct.unpack_from("<QIIII", self.data, entry)
            modules.append(Module(self._string(name), base, size, timestamp, entry + 20))
        return modules

    def _exception(self):
        if EXCEPTION_STREAM not in self.streams:
            return None
        offset, _ = self.streams[EXCEPTION_STREAM]
        thread_id, _, code, _, _, address, count = struct.unpack_from("<IIIIQQI", self.data, offset)
        parameters = struct.unpack_from(f"<{min(count, 15)}Q", self.data, offset + 40)
        return CrashException(thread_id, code, address, list(parameters))

    def module_at(self, address: int):
        return next((module for module in self.modules if module.contains(address)), None)

    def with_module_paths(self, paths: dict) -> bytes:
        """Returns a copy of the dump whose modules named in PATHS (module ->
        new path) carry the new path: the strings are appended, the rest of
        the dump stays byte for byte."""
        data = bytearray(self.data)
        for module, path in paths.items():
            data.extend(b"\0" * (-len(data) % 4))
            encoded = path.encode("utf-16-le")
            struct.pack_into("<I", data, module.name_offset, len(data))
            data.extend(struct.pack("<I", len(encoded)) + encoded + b"\0\0")
        return bytes(data)

    @staticmethod
    def read(path) -> "Minidump":
        return Minidump(pathlib.Path(path).read_bytes())
