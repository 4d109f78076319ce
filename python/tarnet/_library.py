"""Finding and loading libTarnet.so.1, and the C records and entry points used from it."""

import ctypes
import os
import sys
import sysconfig
import threading

SONAME = "libTarnet.so.1"
ID_MAX = 120
BLOCK_DATA_MAX = 122


class VersionRecord(ctypes.Structure):
    _fields_ = [("head", ctypes.c_uint8 * 4), ("deviceType", ctypes.c_int32), ("tail", ctypes.c_uint8 * 4)]


class TransponderRecord(ctypes.Structure):
    _fields_ = [
        ("header", ctypes.c_uint8 * 3), ("spare", ctypes.c_uint8), ("tagType", ctypes.c_int32),
        ("format", ctypes.c_int32), ("headerByte", ctypes.c_uint8), ("idLength", ctypes.c_uint8),
        ("id", ctypes.c_uint8 * ID_MAX), ("blockCount", ctypes.c_uint8), ("blockType", ctypes.c_int32),
        ("blockFormat", ctypes.c_int32), ("blockHeader", ctypes.c_uint8), ("blockSize", ctypes.c_uint8),
        ("blockData", ctypes.c_uint8 * BLOCK_DATA_MAX),
    ]


class MessageRecord(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_uint8)] + TransponderRecord._fields_[:1] + TransponderRecord._fields_[2:]


# The layouts of TarnetRecords.h; a mismatch would let the library write past these records.
if (ctypes.sizeof(VersionRecord), ctypes.sizeof(TransponderRecord), ctypes.sizeof(MessageRecord),
        TransponderRecord.blockData.offset, MessageRecord.blockData.offset) != (12, 268, 268, 146, 146):
    raise ImportError("tarnet: the C records do not have the layout of TarnetRecords.h")
if sys.byteorder != "little":  # the records' integers are little-endian on every platform the library runs on
    raise ImportError("tarnet needs a little-endian machine")

_I32 = ctypes.c_int32
_BYTES = ctypes.POINTER(ctypes.c_uint8)
_PROTOTYPES = {
    "QRD_Open": (_I32, [_I32, _I32]),
    "QRD_Close": (_I32, []),
    "QRD_OpenNetwork": (_I32, [ctypes.c_char_p, _I32]),
    "QRD_CloseNetwork": (_I32, []),
    "QRD_getVersion": (_I32, [_I32, _I32, ctypes.POINTER(VersionRecord)]),
    "QRD_Inventar": (_I32, [_I32, _I32, ctypes.POINTER(TransponderRecord)]),
    "QRD_readBlock": (_I32, [_I32, _I32, _I32, _I32, _BYTES, _I32, ctypes.POINTER(TransponderRecord)]),
    "QRD_writeBlock": (_I32, [_I32, _I32, _I32, _I32, _I32, _BYTES, _I32, _BYTES]),
    "QRD_startListener": (_I32, []),
    "QRD_stopListener": (_I32, []),
    "QRD_Listener": (_I32, [ctypes.POINTER(MessageRecord)]),
}

_lock = threading.Lock()
_library = None


def library_path():
    """What is loaded: TARNET_LIBRARY, else the library under TARNET_ROOT, else the SONAME by the system's
    search."""
    path = os.environ.get("TARNET_LIBRARY")
    if path:
        return path
    root = os.environ.get("TARNET_ROOT")
    if root:
        multiarch = sysconfig.get_config_var("MULTIARCH") or f"{os.uname().machine}-linux-gnu"
        return os.path.join(root, "usr", "lib", multiarch, SONAME)
    return SONAME


def library():
    """The loaded library with its entry points typed; OSError when it cannot be loaded."""
    global _library
    with _lock:
        if _library is None:
            path = library_path()
            try:
                loaded = ctypes.CDLL(path)
            except OSError as error:
                raise OSError(f"cannot load the Tarnet library {path}: {error}") from error
            for name, (result, arguments) in _PROTOTYPES.items():
                function = getattr(loaded, name)
                function.restype = result
                function.argtypes = arguments
            _library = loaded
        return _library

