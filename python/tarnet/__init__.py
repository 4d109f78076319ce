"""Tarnet for Python: talk to Tervik QRD500 readers through libTarnet.so.1.

    import tarnet

    with tarnet.open_serial(1) as link:                  # COM1, see TAGMETER_COM_PORTS
        print(link.version().firmware)
        tag = link.inventory()
        words = link.read_blocks(200, 4, tag)           # bytes
        link.write_blocks(200, b"\\x12\\x34", tag)
        with link.messages(duration=10) as stream:      # what the reader sends on its own
            for message in stream:
                print(message.kind, message.id.hex())

Every failure the library reports is raised as a subclass of TarnetError with the code's `code` and `name`
(NoReplyError is QRD_E_NOREPLY, -1004; a reader's own error status is a ReaderStatusError). Arguments that do
not fit their field on the wire raise ValueError or TypeError before anything is sent.

The library keeps one link per process, so one Link may be open at a time.
"""

import ctypes
import threading
import time
from dataclasses import dataclass
from typing import Optional

from . import _library
from ._errors import *  # noqa: F401,F403 - one class per failure code
from ._errors import ERROR_CLASSES, OpenError, ReaderStatusError, TarnetError, check, error_for

__all__ = ["open_serial", "open_tcp", "Link", "MessageStream", "Version", "Transponder", "Message",
           "TarnetError", "ReaderStatusError", "OpenError", "check", "error_for", "SENSOR_TAG_TYPE",
           "DEFAULT_READER", "library_path"] + [c.__name__ for c in ERROR_CLASSES]

DEFAULT_READER = 63  # a reader's bus address until it is changed
SENSOR_TAG_TYPE = 5  # the transponder type of the temperature-sensor tag
BAUD = 115200  # the readers' bus rate

library_path = _library.library_path

_NOMESSAGE = -1006
_NOLISTENER = -1009
_MESSAGE_KINDS = {1: "long", 2: "short", 3: "status"}


@dataclass(frozen=True)
class Version:
    """A reader's version reply: `firmware` as "1.13", `device_type` (3 for a QRD500, -1 unknown)."""

    firmware: str
    device_type: int
    head: bytes
    tail: bytes


@dataclass(frozen=True)
class Transponder:
    """A tag as the reader reported it; pass it to read_blocks and write_blocks to address that tag."""

    tag_type: int
    format: int
    header: bytes
    header_byte: int
    id: bytes


@dataclass(frozen=True)
class Message:
    """A message the reader sent on its own. `kind` is "long" or "short" (a transponder message: `tag_type`,
    `id`, and for the long form perhaps blocks in `data`) or "status" (its bytes in `data`)."""

    kind: str
    tag_type: Optional[int] = None
    id: bytes = b""
    block_count: int = 0
    block_size: int = 0
    data: bytes = b""


def _byte(name, value, low=0, high=255):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be from {low} to {high}, not {value}")
    return value


def _bytes(name, value, high):
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError(f"{name} must be bytes, not {type(value).__name__}")
    value = bytes(value)
    if len(value) > high:
        raise ValueError(f"{name} holds {len(value)} bytes, at most {high} fit")
    return value


def _c_bytes(value):
    return (ctypes.c_uint8 * max(1, len(value))).from_buffer_copy(value.ljust(1, b"\0"))


def _message_from_record(record):
    """The Message in a filled MessageRecord, None for "nothing pending"."""
    kind = _MESSAGE_KINDS.get(record.kind)
    if kind is None:
        return None
    if kind == "status":
        return Message(kind, data=bytes(record.blockData[: record.blockSize]))
    ident = bytes(record.id[: record.idLength])
    if kind == "short":
        return Message(kind, tag_type=record.tagType, id=ident)
    # Block data only as far as the record holds it.
    size = min(record.blockCount * record.blockSize, _library.BLOCK_DATA_MAX)
    return Message(kind, tag_type=record.tagType, id=ident, block_count=record.blockCount,
                   block_size=record.blockSize, data=bytes(record.blockData[:size]))


_open_lock = threading.Lock()
_open_link = None


class Link:
    """The library's one link, serial or TCP. Use it as a context manager, or call close()."""

    def __init__(self, kind, description):
        self.kind = kind
        self.description = description
        self._closed = False
        self._stream = None

    def __repr__(self):
        state = "closed" if self._closed else "open"
        return f"<tarnet.Link {self.kind} {self.description} {state}>"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def closed(self):
        return self._closed

    def close(self):
        """Closes the link; closing again does nothing."""
        global _open_link
        with _open_lock:
            if self._closed:
                return
            if self._stream is not None:
                self._stream.close()  # the listener must not read a link being closed
            self._closed = True
            lib = _library.library()
            if self.kind == "tcp":
                lib.QRD_CloseNetwork()
            else:
                lib.QRD_Close()
            _open_link = None

    def _lib(self):
        if self._closed:
            raise ValueError(f"the link {self.description} is closed")
        return _library.library()

    def version(self, *, reader=DEFAULT_READER, selector=0):
        """The reader's version (selector 0 to 4 choose which)."""
        _byte("reader", reader)
        _byte("selector", selector, 0, 4)
        record = _library.VersionRecord()
        check(self._lib().QRD_getVersion(reader, selector, ctypes.byref(record)))
        return Version(f"{record.head[0]:X}.{record.head[1]:02X}", record.deviceType, bytes(record.head),
                       bytes(record.tail))

    def inventory(self, *, reader=DEFAULT_READER, mode=0):
        """The tag in the reader's field, or None when the reader answered without one."""
        _byte("reader", reader)
        _byte("mode", mode, 0, 1)
        record = _library.TransponderRecord()
        check(self._lib().QRD_Inventar(reader, mode, ctypes.byref(record)))
        if record.idLength == 0:
            return None
        return Transponder(record.tagType, record.format, bytes(record.header), record.headerByte,
                           bytes(record.id[: record.idLength]))

    def read_blocks(self, first, count, tag, *, reader=DEFAULT_READER, tag_type=None):
        """`count` blocks from block `first` of the tag (a Transponder, or its ID as bytes), as bytes."""
        ident, tag_type = self._tag(tag, tag_type)
        _byte("first", first)
        _byte("count", count, 1, 255)
        _byte("reader", reader)
        record = _library.TransponderRecord()
        check(self._lib().QRD_readBlock(reader, count, tag_type, first, _c_bytes(ident), len(ident),
                                        ctypes.byref(record)))
        size = record.blockCount * record.blockSize
        if record.blockCount != count or size > _library.BLOCK_DATA_MAX:
            # The reader answered other blocks than asked for, or more than the record holds.
            raise error_for(-2000)
        return bytes(record.blockData[:size])

    def write_blocks(self, first, data, tag, *, block_size=2, reader=DEFAULT_READER, tag_type=None):
        """Writes `data` (whole blocks of `block_size` bytes) from block `first` of the tag."""
        ident, tag_type = self._tag(tag, tag_type)
        _byte("first", first)
        _byte("block_size", block_size, 1, 255)
        _byte("reader", reader)
        data = _bytes("data", data, 255)
        if not data or len(data) % block_size:
            raise ValueError(f"data must be whole blocks of {block_size} bytes, not {len(data)} bytes")
        check(self._lib().QRD_writeBlock(reader, len(data) // block_size, tag_type, first, block_size,
                                         _c_bytes(ident), len(ident), _c_bytes(data)))

    def messages(self, duration=None, poll_interval=0.05):
        """Starts the library's listener and returns the stream of messages the readers send on their own;
        see MessageStream."""
        self._stream = MessageStream(self, duration, poll_interval)
        return self._stream

    def _tag(self, tag, tag_type):
        if isinstance(tag, Transponder):
            ident = tag.id
            tag_type = tag.tag_type if tag_type is None else tag_type
        else:
            ident = _bytes("tag", tag, _library.ID_MAX)
        tag_type = SENSOR_TAG_TYPE if tag_type is None else tag_type
        _byte("tag_type", tag_type, 0, 38)
        return ident, tag_type


class MessageStream:
    """Messages as the listener receives them, oldest first. Iterating waits for the next one; it ends when
    `duration` seconds have passed since the start, when close() is called, or when a command on the link has
    stopped the listener (a command drops the messages not yet taken). Use it as a context manager so that the
    listener stops."""

    def __init__(self, link, duration, poll_interval):
        if duration is not None and duration < 0:
            raise ValueError("duration must not be negative")
        if poll_interval <= 0:
            raise ValueError("poll_interval must be positive")
        self._lib = link._lib()
        self._poll = poll_interval
        self._end = None if duration is None else time.monotonic() + duration
        check(self._lib.QRD_startListener())
        self._running = True

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __iter__(self):
        return self

    def __next__(self):
        record = _library.MessageRecord()
        while self._running:
            result = self._lib.QRD_Listener(ctypes.byref(record))
            if result == 0:
                message = _message_from_record(record)
                if message is not None:
                    return message
                continue
            if result == _NOLISTENER:  # a command stopped it
                self._running = False
                break
            if result != _NOMESSAGE:
                self.close()
                raise error_for(result)
            if self._end is not None and time.monotonic() >= self._end:
                self.close()
                break
            time.sleep(self._poll)
        raise StopIteration

    def close(self):
        """Stops the listener; messages not yet taken are dropped."""
        if self._running:
            self._running = False
            check(self._lib.QRD_stopListener())


def _claim(kind, description, opener):
    global _open_link
    with _open_lock:
        if _open_link is not None:
            raise RuntimeError(f"{_open_link!r} is still open; the library keeps one link per process")
        if opener(_library.library()) != 1:
            raise OpenError(description)
        _open_link = Link(kind, description)
        return _open_link


def open_serial(port, baud=BAUD):
    """Opens COM port `port` (1 or "COM1"; COM n is entry n of TAGMETER_COM_PORTS when it is set, else the
    n-th serial port of the system)."""
    if isinstance(port, str) and port.upper().startswith("COM") and port[3:].isdigit():
        port = int(port[3:])
    if isinstance(port, str):
        raise ValueError(f'port must be a COM number such as 1 or "COM1", not {port!r}')
    _byte("port", port, 1, 255)
    if isinstance(baud, bool) or not isinstance(baud, int) or baud <= 0:
        raise ValueError(f"baud must be a positive int, not {baud!r}")
    return _claim("serial", f"COM{port}", lambda lib: lib.QRD_Open(port, baud))


def open_tcp(host, port):
    """Connects to a reader behind TCP port `port` of `host` (a dotted IPv4 address or a host name)."""
    if not isinstance(host, str) or not host:
        raise TypeError("host must be a non-empty str")
    _byte("port", port, 1, 65535)
    return _claim("tcp", f"{host}:{port}", lambda lib: lib.QRD_OpenNetwork(host.encode(), port))
