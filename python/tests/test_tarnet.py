"""tarnet against simulated readers on a pseudo-terminal and on loopback TCP."""

import ctypes
import os
import re
import time

import pytest

import tarnet
from conftest import REPO, ROOT, Tagsim, open_link
from tarnet import _library

# The simulated tag: its PC word and EPC, the reader's ID of it.
TAG_ID = bytes.fromhex("3000" "300833B2DDD9014000000A51")
USER_BLOCK = 200  # bank 3 (USER), word 8
PAST_EPC_BANK = 72  # bank 1 holds 8 words: the reader answers with a memory error


def test_module_and_library_come_from_the_chosen_place():
    expected = (os.path.join(ROOT, "usr", "lib", "python3", "dist-packages", "tarnet") if ROOT
                else str(REPO / "python" / "tarnet"))
    assert os.path.dirname(tarnet.__file__) == expected
    _library.library()
    with open("/proc/self/maps") as maps:
        mapped = {line.split()[-1] for line in maps if "libTarnet" in line}
    assert {os.path.realpath(tarnet.library_path())} == {os.path.realpath(path) for path in mapped}
    if ROOT:
        assert tarnet.library_path().endswith("/libTarnet.so.1")


def test_every_failure_code_of_the_header_has_its_exception():
    header = (os.path.join(ROOT, "usr", "include", "tarnet", "Tarnet.h") if ROOT
              else REPO / "busdriver" / "include" / "Tarnet.h")
    with open(header) as text:
        codes = dict(re.findall(r"#define (QRD_E_\w+) \((-\d+)\)", text.read()))
    codes.pop("QRD_E_STATUS_BASE")
    assert {c.name: str(c.code) for c in tarnet.ERROR_CLASSES} == codes
    for cls in tarnet.ERROR_CLASSES:
        error = tarnet.error_for(cls.code)
        assert type(error) is cls and isinstance(error, tarnet.TarnetError)
        assert str(error).startswith(f"{cls.name} ({cls.code}): ")
    status = tarnet.error_for(-3000 - 0x81)
    assert (type(status), status.status) == (tarnet.ReaderStatusError, 0x81)
    assert (status.code, status.name) == (-3129, "READER_STATUS_0x81")
    assert type(tarnet.error_for(-5)) is tarnet.TarnetError
    assert tarnet.check(7) == 7


def test_version_inventory_and_blocks(link):
    version = link.version()
    assert (version.firmware, version.device_type) == ("1.13", 3)

    tag = link.inventory()
    assert (tag.id, tag.tag_type) == (TAG_ID, tarnet.SENSOR_TAG_TYPE)

    before = link.read_blocks(USER_BLOCK, 4, tag)
    assert len(before) == 8
    changed = bytes(b ^ 0xFF for b in before[:4])
    link.write_blocks(USER_BLOCK, changed, tag)
    assert link.read_blocks(USER_BLOCK, 4, TAG_ID) == changed + before[4:]  # the ID as bytes does too
    link.write_blocks(USER_BLOCK, bytearray(before), tag)
    assert link.read_blocks(USER_BLOCK, 4, tag) == before


@pytest.mark.parametrize("call, error, code", [
    (lambda link: link.read_blocks(PAST_EPC_BANK, 1, TAG_ID), tarnet.ReaderStatusError, -3129),
    (lambda link: link.write_blocks(PAST_EPC_BANK, b"\0\0", TAG_ID), tarnet.ReaderStatusError, -3129),
    (lambda link: link.messages() and link.messages(), tarnet.ListeningError, -1007),
])
def test_library_failures_raise_their_exception(link, call, error, code):
    with pytest.raises(error) as raised:
        call(link)
    assert raised.value.code == code
    assert link.version().device_type == 3  # the link goes on


def test_a_silent_reader_raises_no_reply(tmp_path, monkeypatch):
    sim = Tagsim(tmp_path, tcp=False)
    try:
        monkeypatch.setenv("TAGMETER_COM_PORTS", sim.where)
        with tarnet.open_serial("COM1") as link:
            with pytest.raises(tarnet.NoReplyError) as raised:
                link.version(reader=17)
            assert (raised.value.code, raised.value.name) == (-1004, "QRD_E_NOREPLY")
            assert link.version().firmware == "1.13"
    finally:
        sim.stop()


@pytest.mark.parametrize("call, error", [
    (lambda link: link.read_blocks(256, 1, TAG_ID), ValueError),
    (lambda link: link.read_blocks(USER_BLOCK, 0, TAG_ID), ValueError),
    (lambda link: link.read_blocks(USER_BLOCK, 1, bytes(121)), ValueError),
    (lambda link: link.read_blocks(USER_BLOCK, 1, TAG_ID.hex()), TypeError),
    (lambda link: link.read_blocks(USER_BLOCK, 1, TAG_ID, tag_type=39), ValueError),
    (lambda link: link.read_blocks(USER_BLOCK, True, TAG_ID), TypeError),
    (lambda link: link.write_blocks(USER_BLOCK, b"\1\2\3", TAG_ID), ValueError),
    (lambda link: link.write_blocks(USER_BLOCK, b"", TAG_ID), ValueError),
    (lambda link: link.write_blocks(USER_BLOCK, [1, 2], TAG_ID), TypeError),
    (lambda link: link.version(reader=0x13F), ValueError),  # would reach reader 0x3F as a byte
    (lambda link: link.version(selector=5), ValueError),
    (lambda link: link.inventory(mode=2), ValueError),
    (lambda link: link.messages(duration=-1), ValueError),
])
def test_bad_arguments_are_refused_before_anything_is_sent(link, tagsim, call, error):
    link.version()
    sent = tagsim.logged()
    assert sent > 0
    with pytest.raises(error):
        call(link)
    assert tagsim.logged() == sent
    link.version()
    assert tagsim.logged() > sent


def test_message_stream_ends_by_time_by_a_command_and_by_close(link):
    start = time.monotonic()
    with link.messages(duration=0.3) as stream:
        assert list(stream) == []  # the simulated reader sends nothing unasked
    assert 0.3 <= time.monotonic() - start < 3

    stream = link.messages()
    link.version()  # a command stops the listener: the stream ends instead of waiting forever
    assert list(stream) == []
    stream.close()

    with link.messages() as stream:
        pass
    with link.messages(duration=0) as stream:  # the listener was stopped, so it starts again
        assert list(stream) == []

    stream = link.messages()
    link.close()  # stops the listener before the link closes
    assert list(stream) == []


@pytest.mark.parametrize("tcp", [False, True], ids=["serial", "tcp"])
def test_messages_of_a_reader_in_message_mode(tmp_path, monkeypatch, tcp):
    tag_id = bytes.fromhex("1800" "E2801160ABCD")  # the PC word of a 3-word EPC, and the EPC
    # Messages 4 times a second: exchanges meet them now and then and must still come through.
    sim = Tagsim(tmp_path, tcp, ["--message-every", "250", "--epc", tag_id[2:].hex()])
    try:
        if not tcp:
            monkeypatch.setenv("TAGMETER_COM_PORTS", sim.where)
        with open_link(sim) as link:
            assert link.version().device_type == 3
            for _ in range(2):
                start = time.monotonic()
                with link.messages(duration=1.2) as stream:
                    got = list(stream)
                assert 1.2 <= time.monotonic() - start < 4
                assert 2 <= len(got) <= 7
                assert set(got) == {tarnet.Message("long", tarnet.SENSOR_TAG_TYPE, tag_id)}
                # Exchanges between listening go on while the reader keeps sending.
                assert link.inventory().id == tag_id
                assert len(link.read_blocks(USER_BLOCK, 4, tag_id)) == 8

            stream = link.messages()
            assert next(stream).id == tag_id  # waits for the next one
            assert link.version().firmware == "1.13"  # stops the listener: the stream ends
            assert list(stream) == []
            stream.close()

            stream = link.messages()
            assert next(stream).kind == "long"
        assert list(stream) == []  # closing the link stopped it
    finally:
        sim.stop()


def _message_record(kind, **fields):
    record = _library.MessageRecord()
    ctypes.memset(ctypes.byref(record), 0xA5, ctypes.sizeof(record))  # what the library leaves alone
    record.kind = kind
    for name, value in fields.items():
        if isinstance(value, bytes):
            getattr(record, name)[: len(value)] = value
        else:
            setattr(record, name, value)
    return record


@pytest.mark.parametrize("record, message", [
    (_message_record(1, tagType=5, idLength=2, id=b"\x30\x00", blockCount=2, blockSize=2,
                     blockData=b"\1\2\3\4"),
     tarnet.Message("long", 5, b"\x30\x00", 2, 2, b"\1\2\3\4")),
    # more blocks than the record holds: only what it holds
    (_message_record(1, tagType=-1, idLength=0, blockCount=200, blockSize=2),
     tarnet.Message("long", -1, b"", 200, 2, b"\xA5" * 122)),
    (_message_record(2, tagType=5, idLength=1, id=b"\x7F"), tarnet.Message("short", 5, b"\x7F")),
    (_message_record(3, blockSize=3, blockData=b"\0\1\2"), tarnet.Message("status", data=b"\0\1\2")),
    (_message_record(0), None),
])
def test_message_records(record, message):
    assert tarnet._message_from_record(record) == message


def test_one_link_at_a_time(tagsim, monkeypatch):
    with open_link(tagsim) as link:
        with pytest.raises(RuntimeError, match="one link per process"):
            tarnet.open_serial(1)
        assert link.version().firmware == "1.13"
    assert link.closed
    link.close()
    with pytest.raises(ValueError, match="closed"):
        link.version()

    with monkeypatch.context() as env:
        env.setenv("TAGMETER_COM_PORTS", str(REPO / "no-such-port"))
        with pytest.raises(tarnet.OpenError) as raised:
            tarnet.open_serial("COM1")
        assert (raised.value.code, raised.value.name) == (0, "OPEN_FAILED")
    with pytest.raises(tarnet.OpenError):
        tarnet.open_tcp("127.0.0.1", 1)
    with pytest.raises(ValueError):
        tarnet.open_serial("/dev/ttyUSB0")

    with open_link(tagsim) as again:  # a failed open leaves nothing behind
        assert again.inventory().id == TAG_ID
