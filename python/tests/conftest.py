"""Loads tarnet and libTarnet from an unpacked install (TARNET_ROOT) or from the source and build trees, and
starts simulated readers (tagsim, from TAGSIM or next to the library) for the tests."""

import os
import select
import subprocess
import sys
import time
from pathlib import Path

import pytest

sys.dont_write_bytecode = True  # leave no caches in the source tree or an unpacked install

REPO = Path(__file__).resolve().parents[2]
ROOT = os.environ.get("TARNET_ROOT")

if ROOT:
    sys.path.insert(0, os.path.join(ROOT, "usr", "lib", "python3", "dist-packages"))
else:
    sys.path.insert(0, str(REPO / "python"))
    os.environ.setdefault("TARNET_LIBRARY", str(REPO / "build" / "lib" / "libTarnet.so"))


def tagsim_path():
    if os.environ.get("TAGSIM"):
        return os.environ["TAGSIM"]
    if ROOT and os.path.exists(os.path.join(ROOT, "usr", "bin", "tagsim")):
        return os.path.join(ROOT, "usr", "bin", "tagsim")
    return str(REPO / "build" / "bin" / "tagsim")


class Tagsim:
    """A simulated Tervik reader on a pseudo-terminal or a loopback TCP port, logging every byte it gets."""

    def __init__(self, tmp_path, tcp, options=()):
        self.tcp = tcp
        self.log = tmp_path / "tagsim.log"
        command = [tagsim_path(), "--reader", "tervik", "--log", str(self.log), *options]
        command += ["--tcp", "0"] if tcp else []
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        self.where = self.process.stdout.readline().strip() if ready else ""
        if not self.where:
            self.stop()
            pytest.fail(f"tagsim did not start: {self.process.stderr.read()}")

    def logged(self):
        """How much tagsim has logged so far; it logs each piece the host sends as it comes."""
        time.sleep(0.2)
        return self.log.stat().st_size if self.log.exists() else 0

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@pytest.fixture(params=["serial", "tcp"])
def tagsim(request, tmp_path, monkeypatch):
    sim = Tagsim(tmp_path, request.param == "tcp")
    if not sim.tcp:
        monkeypatch.setenv("TAGMETER_COM_PORTS", sim.where)
    yield sim
    sim.stop()


def open_link(sim):
    """Opens the link to `sim`: COM1 on its pseudo-terminal, or its TCP port."""
    import tarnet

    if sim.tcp:
        host, port = sim.where.rsplit(":", 1)
        return tarnet.open_tcp(host, int(port))
    return tarnet.open_serial(1, baud=115200)


@pytest.fixture
def link(tagsim):
    with open_link(tagsim) as opened:
        yield opened
