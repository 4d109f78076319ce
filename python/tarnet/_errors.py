"""The library's failure codes as exceptions: one class per code, all under TarnetError."""

# Code, name in Tarnet.h, exception class, meaning.
_CODES = (
    (-1000, "QRD_E_LINK", "LinkError", "sending failed three times, or a reply of another command"),
    (-1001, "QRD_E_UNEXPECTED", "UnexpectedError", "unexpected failure in the library"),
    (-1002, "QRD_E_BUSY", "BusyError", "another command is running on the link"),
    (-1003, "QRD_E_CLOSED", "ClosedError", "the link is closed"),
    (-1004, "QRD_E_NOREPLY", "NoReplyError",
     "no reply, an incomplete one, another reader's or a bad checksum"),
    (-1005, "QRD_E_MEMORY", "InternalError", "internal failure in the library"),
    (-1006, "QRD_E_NOMESSAGE", "NoMessageError", "no message waiting"),
    (-1007, "QRD_E_LISTENING", "ListeningError", "the listener already runs"),
    (-1008, "QRD_E_ARGUMENT", "ArgumentError", "an argument is out of range"),
    (-1009, "QRD_E_NOLISTENER", "NoListenerError", "no listener runs"),
    (-2000, "QRD_E_TAG", "TagError", "a reply of another command, or a malformed one"),
    (-2001, "QRD_E_TAG_UNEXPECTED", "TagUnexpectedError", "unexpected failure in a tag command"),
    (-2008, "QRD_E_TAG_ARGUMENT", "TagArgumentError",
     "an argument is out of range, or the reply holds an unknown code"),
    (-3001, "QRD_E_RADIOLIB", "RadioLibraryError", "the radio library is missing or failed"),
)

STATUS_BASE = -3000


class TarnetError(Exception):
    """A failure the library reported: `code` is its result, `name` the code's name in Tarnet.h."""

    code = None
    name = "UNKNOWN"
    meaning = "unknown failure code"

    def __init__(self, code=None, meaning=None):
        if code is not None:
            self.code = code
        if meaning is not None:
            self.meaning = meaning
        super().__init__(f"{self.name} ({self.code}): {self.meaning}")


class ReaderStatusError(TarnetError):
    """The reader answered with its own error status (`status`, 0x20 to 0xFF)."""

    def __init__(self, code):
        self.status = STATUS_BASE - code
        self.name = f"READER_STATUS_0x{self.status:02X}"
        super().__init__(code, f"the reader answered with error status 0x{self.status:02X}")


class OpenError(TarnetError):
    """A serial port or TCP link could not be opened (the library's open returned 0)."""

    name = "OPEN_FAILED"

    def __init__(self, what):
        super().__init__(0, f"cannot open {what}")


_BY_CODE = {}
for _code, _name, _class_name, _meaning in _CODES:
    _class = type(_class_name, (TarnetError,), {"code": _code, "name": _name, "meaning": _meaning,
                                                "__doc__": f"{_name} ({_code}): {_meaning}."})
    _class.__module__ = "tarnet"
    globals()[_class_name] = _class
    _BY_CODE[_code] = _class
del _code, _name, _class_name, _meaning, _class

ERROR_CLASSES = tuple(_BY_CODE.values())
TarnetError.__module__ = ReaderStatusError.__module__ = OpenError.__module__ = "tarnet"


def error_for(code):
    """The exception for a negative result of the library."""
    if code in _BY_CODE:
        return _BY_CODE[code]()
    if STATUS_BASE - 0xFF <= code <= STATUS_BASE - 0x20:
        return ReaderStatusError(code)
    return TarnetError(code)


def check(result):
    """Returns a result of 0 or more; raises the code's exception for a negative one."""
    if result < 0:
        raise error_for(result)
    return result
