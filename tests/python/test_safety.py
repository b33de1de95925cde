"""The veldra package with files, integer arrays, progress callbacks and Ctrl-C."""

import os
import select
import signal
import stat
import subprocess
import sys
import textwrap
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import numpy as np
import pytest

import veldra

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def grid(nx, ny):
    """A flat nx x ny grid of points on x3 = 0, two triangles a cell, normals up (+x3)."""
    x, y = np.meshgrid(np.arange(nx, dtype=float), np.arange(ny, dtype=float), indexing="ij")
    points = np.column_stack([x.ravel(), y.ravel(), np.zeros(nx * ny)])
    k = np.arange(nx * ny).reshape(nx, ny)
    a, b, c, d = k[:-1, :-1], k[1:, :-1], k[1:, 1:], k[:-1, 1:]
    triangles = np.concatenate([np.stack([a, b, c], -1).reshape(-1, 3),
                                np.stack([a, c, d], -1).reshape(-1, 3)])
    return points, triangles


def octahedron():
    p = np.array([[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]], float)
    t = np.array([[0, 2, 4], [2, 1, 4], [1, 3, 4], [3, 0, 4],
                  [2, 0, 5], [1, 2, 5], [3, 1, 5], [0, 3, 5]])
    return p, t


def run_python(script, timeout, **kwargs):
    """Runs a script in a child interpreter with this package; fails on a hang."""
    try:
        return subprocess.run([sys.executable, "-c", textwrap.dedent(script)],
                              capture_output=True, text=True, timeout=timeout,
                              env=dict(os.environ), **kwargs)
    except subprocess.TimeoutExpired as e:
        pytest.fail(f"the child did not end within {timeout} s: {e.stdout!r} {e.stderr!r}")


# ---------------------------------------------------------------------------------------------
# Integer triangle arrays of every width

# dtype, grid: int8 numbers points up to 127 only, the others up to 255 here (the largest
# numbers of int8 and uint8, which wrap round when 1 is added in their own type).
INTEGER_TYPES = [
    (np.int8, (8, 16)),
    (np.uint8, (16, 16)),
    (np.int16, (16, 16)),
    (np.uint16, (16, 16)),
    (np.int32, (16, 16)),
    (np.uint32, (16, 16)),
    (np.int64, (16, 16)),
    (np.uint64, (16, 16)),
    (np.dtype(">i2"), (16, 16)),
    (np.dtype(">u8"), (16, 16)),
]
# The int64 result of each grid, filled by the first type that uses it.
INT64_RESULTS = {}


@pytest.mark.parametrize("dtype,shape", INTEGER_TYPES,
                         ids=[np.dtype(d).name if np.dtype(d).isnative else np.dtype(d).str
                              for d, _ in INTEGER_TYPES])
def test_every_integer_type_gives_the_int64_result(dtype, shape, tmp_path):
    points, triangles = grid(*shape)
    narrow = triangles.astype(dtype)
    assert narrow.max() == len(points) - 1 and np.array_equal(narrow, triangles)
    if shape not in INT64_RESULTS:
        INT64_RESULTS[shape], _ = veldra.rigidez("boussinesq_cerruti", points, triangles, 1.0,
                                                 0.25)
    expected = INT64_RESULTS[shape]
    got, _ = veldra.rigidez("boussinesq_cerruti", points, narrow, 1.0, 0.25)
    assert np.array_equal(got, expected)

    veldra.write_vtu(tmp_path / "wide.vtu", points, triangles)
    veldra.write_vtu(tmp_path / "narrow.vtu", points, narrow)
    assert (tmp_path / "narrow.vtu").read_bytes() == (tmp_path / "wide.vtu").read_bytes()
    root = ET.parse(tmp_path / "narrow.vtu").getroot()
    connectivity = next(a for a in root.iter("DataArray") if a.get("Name") == "connectivity")
    assert np.array_equal(np.array(connectivity.text.split(), int).reshape(-1, 3), triangles)


def test_out_of_range_numbers_of_narrow_types_are_named_as_given(tmp_path):
    p, t = octahedron()
    bad = t.astype(np.uint8)
    bad[2, 1] = 200
    with pytest.raises(veldra.InputError, match=r"triangles\[2, 1\] = 200 is not a row"):
        veldra.rigidez("kelvin", p, bad, 1.0, 0.25)
    bad = t.astype(np.int8)
    bad[3, 0] = -128
    with pytest.raises(veldra.InputError, match=r"triangles\[3, 0\] = -128 is not a row"):
        veldra.write_vtu(tmp_path / "o.vtu", p, bad)
    assert list(tmp_path.iterdir()) == []


# ---------------------------------------------------------------------------------------------
# write_vtu and the files already there


def no_temporary_files(folder):
    return [f.name for f in Path(folder).iterdir() if ".tmp" in f.name]


def make_file(d):
    (d / "out.vtu").write_text("earlier\n")
    return d / "out.vtu"


def make_link_to_file(d):
    (d / "earlier.vtu").write_text("earlier\n")
    (d / "out.vtu").symlink_to("earlier.vtu")
    return d / "out.vtu"


def make_fifo(d):
    os.mkfifo(d / "out.vtu")
    return d / "out.vtu"


def make_folder(d):
    (d / "out.vtu").mkdir()
    return d / "out.vtu"


def make_link_to_device(d):
    (d / "out.vtu").symlink_to("/dev/null")
    return d / "out.vtu"


def make_missing_folder(d):
    return d / "absent" / "out.vtu"


# what is at the path, force, words of the reason
REFUSED = [
    ("file", make_file, False, "already exists; use force=True to replace it"),
    ("link to a file", make_link_to_file, False, "already exists"),
    ("FIFO", make_fifo, True, "is a FIFO"),
    ("folder", make_folder, True, "is a folder"),
    ("character device", lambda d: Path("/dev/null"), True, "is a character device"),
    ("link to a device", make_link_to_device, True, "is a character device"),
    ("missing folder", make_missing_folder, False, "cannot create the output file"),
]


@pytest.mark.parametrize("what,make,force,words", REFUSED, ids=[c[0] for c in REFUSED])
def test_write_vtu_refuses_and_leaves_the_file(what, make, force, words, tmp_path):
    path = make(tmp_path)
    earlier = path.read_bytes() if path.is_file() else None
    # A reader keeps a FIFO from blocking a writer that would (wrongly) open it.
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK) if what == "FIFO" else None
    try:
        p, t = octahedron()
        with pytest.raises(veldra.OutputError) as info:
            veldra.write_vtu(path, p, t, force=force)
    finally:
        if reader is not None:
            os.close(reader)
    e = info.value
    assert isinstance(e, OSError) and isinstance(e, veldra.Error)
    assert e.filename == str(path)
    assert str(e).startswith(f"{path}: ") and words in str(e)
    assert "--force" not in str(e) and "bemrun" not in str(e)
    if earlier is not None:
        assert path.read_bytes() == earlier
    assert no_temporary_files(tmp_path) == []


@pytest.mark.parametrize("through_link", [False, True], ids=["file", "link"])
def test_write_vtu_with_force_replaces_a_file_and_keeps_its_mode(through_link, tmp_path):
    target = tmp_path / "result.vtu"
    target.write_text("earlier\n")
    target.chmod(0o640)
    path = tmp_path / "link.vtu" if through_link else target
    if through_link:
        path.symlink_to(target.name)
    p, t = octahedron()
    veldra.write_vtu(path, p, t, force=True, pressure=np.arange(8.0))
    assert path.is_symlink() == through_link
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    root = ET.parse(target).getroot()
    assert any(a.get("Name") == "pressure" for a in root.iter("DataArray"))
    assert no_temporary_files(tmp_path) == []


def test_an_array_passed_as_force_is_a_field_and_replaces_nothing(tmp_path):
    p, t = octahedron()
    forces = np.arange(18.0).reshape(6, 3)
    veldra.write_vtu(tmp_path / "o.vtu", p, t, force=forces)
    arrays = {a.get("Name"): a for a in ET.parse(tmp_path / "o.vtu").iter("DataArray")}
    assert np.array_equal(np.array(arrays["force"].text.split(), float).reshape(6, 3), forces)
    with pytest.raises(veldra.OutputError, match="already exists"):
        veldra.write_vtu(tmp_path / "o.vtu", p, t, force=forces)


@pytest.fixture
def small_disk(tmp_path):
    """A 64 KiB file system, full after the first few VTK files of a large mesh."""
    folder = tmp_path / "disk"
    folder.mkdir()
    try:
        run = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(folder)],
                             capture_output=True, text=True, timeout=30)
    except OSError as e:
        pytest.skip(f"cannot run mount: {e}")
    if run.returncode != 0:
        pytest.skip(f"cannot mount a small tmpfs here: {run.stderr.strip()}")
    try:
        yield folder
    finally:
        subprocess.run(["umount", str(folder)], capture_output=True, timeout=30)


@pytest.mark.parametrize("earlier", [None, b"earlier\n"], ids=["new file", "forced over a file"])
def test_write_vtu_on_a_full_disk_leaves_what_was_there(earlier, small_disk):
    m = veldra.read_mesh(EXAMPLES / "sphere-642.txt")  # about 220 kB of VTK text
    path = small_disk / "sphere.vtu"
    if earlier is not None:
        path.write_bytes(earlier)
    with pytest.raises(veldra.OutputError) as info:
        veldra.write_vtu(path, m.points, m.triangles, force=earlier is not None)
    assert info.value.filename == str(path)
    assert "No space left on device" in str(info.value) or "disk" in str(info.value)
    if earlier is None:
        assert list(small_disk.iterdir()) == []
    else:
        assert [f.name for f in small_disk.iterdir()] == [path.name]
        assert path.read_bytes() == earlier
    # The space is given back: a small file fits.
    p, t = octahedron()
    veldra.write_vtu(small_disk / "small.vtu", p, t)
    ET.parse(small_disk / "small.vtu")


# ---------------------------------------------------------------------------------------------
# A progress callback that calls rigidez

REENTRY = """
    import sys, threading, numpy as np, veldra
    m = veldra.read_mesh({mesh!r})
    args = ("kelvin", m.points, m.triangles, 1.0, 0.25)
    plain, _ = veldra.rigidez(*args, threads={threads})

    # The first record calls rigidez and lets its error end the call.
    def nested(phase, done, total):
        veldra.rigidez(*args)
    try:
        veldra.rigidez(*args, threads={threads}, progress=nested)
        print("outer call returned")
    except veldra.Error as e:
        print("raised:", type(e).__name__, e)

    # Every record calls rigidez, on whichever thread it comes from, and keeps the error.
    records, errors, threads = [], [], set()
    def caught(phase, done, total):
        records.append(phase)
        threads.add(threading.get_ident())
        try:
            veldra.rigidez(*args)
        except veldra.Error as e:
            errors.append(str(e))
    R, _ = veldra.rigidez(*args, threads={threads}, progress=caught)
    print("records:", len(records), "errors:", len(errors), "threads:", len(threads))
    print("same result:", bool(np.array_equal(R, plain)))
"""


@pytest.mark.parametrize("threads", [1, 2])
def test_rigidez_from_its_own_progress_callback_raises(threads):
    run = run_python(REENTRY.format(mesh=str(EXAMPLES / "sphere-162.txt"), threads=threads),
                     timeout=60)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0].startswith("raised: Error veldra.rigidez was called from the progress "
                               "callback of a call that is still running")
    records, errors = int(lines[1].split()[1]), int(lines[1].split()[3])
    assert records > 2 and errors == records
    assert lines[2] == "same result: True"


# ---------------------------------------------------------------------------------------------
# Ctrl-C during a call

# Python's own Ctrl-C handler, which a child of a shell's background job would lack (it
# inherits SIGINT ignored).
INTERRUPTED = """
    import os, signal, sys, numpy as np, veldra
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sys.path.insert(0, {here!r})
    from test_safety import grid, octahedron
    points, triangles = grid(36, 36)
    progress = {progress}
    print("calling", flush=True)
    try:
        veldra.rigidez("boussinesq_cerruti", points, triangles, 1.0, 0.25, threads={threads},
                       progress=progress)
        print("finished")
    except KeyboardInterrupt:
        print("interrupted")
    # The records of this call only: the pipe ends here.
    os.close(int(os.environ.pop("VELDRA_PROGRESS_FD")))
    p, t = octahedron()
    R, _ = veldra.rigidez("kelvin", p, t, 1.0, 0.25)
    print("next call:", bool(np.isfinite(R).all()))
"""


def read_records(fd, until, deadline):
    """Lines of the progress pipe up to the first that `until` accepts, or to its end."""
    lines, text = [], b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(fd, 65536)
        if not chunk:
            return lines, True
        text += chunk
        *complete, text = text.split(b"\n")
        for line in complete:
            lines.append(line.decode().split())
            if until(lines[-1]):
                return lines, False
    pytest.fail(f"the progress records stopped coming: {lines[-3:]}")


@pytest.mark.parametrize("threads,progress", [(1, "None"), (2, "None"),
                                              (2, "lambda *record: None")],
                         ids=["one thread", "two threads", "with a callback"])
def test_ctrl_c_ends_the_call_at_the_next_record(threads, progress):
    read, write = os.pipe()
    env = dict(os.environ, VELDRA_PROGRESS_FD=str(write))
    script = INTERRUPTED.format(here=str(Path(__file__).parent), threads=threads,
                                progress=progress)
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(script)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                             pass_fds=(write,))
    os.close(write)
    try:
        deadline = time.monotonic() + 60
        before, _ = read_records(read, lambda r: r[0] == "assembly" and int(r[1]) > 0, deadline)
        child.send_signal(signal.SIGINT)
        after, ended = read_records(read, lambda r: False, deadline)
        out, err = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        os.close(read)
    assert ended
    assert out.splitlines() == ["calling", "interrupted", "next call: True"], err
    # The call ended within the phase the signal came in: no later phase began, and the
    # records of the whole call ("done" at the end) never came.
    phases = [r[0] for r in before + after]
    assert "done" not in phases
    # The whole call's records ("call") follow each of the assembly's.
    assert set(r[0] for r in after) <= {"assembly", "call"}, phases


WAITING = """
    import signal, sys, threading, numpy as np, veldra
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sys.path.insert(0, {here!r})
    from test_safety import grid, octahedron
    points, triangles = grid(36, 36)
    started, stop = threading.Event(), threading.Event()
    class Stopped(Exception):
        pass
    def first(phase, done, total):
        started.set()
        if stop.is_set():
            raise Stopped
    def call():
        try:
            veldra.rigidez("boussinesq_cerruti", points, triangles, 1.0, 0.25, threads=1,
                           progress=first)
        except Stopped:
            pass
    other = threading.Thread(target=call)
    other.start()
    started.wait(60)
    p, t = octahedron()
    print("waiting", flush=True)
    try:
        veldra.rigidez("kelvin", p, t, 1.0, 0.25)
        print("finished")
    except KeyboardInterrupt:
        print("interrupted; the other call still running:", other.is_alive())
    # The other call is abandoned at its next record rather than run to its end.
    stop.set()
    other.join()
    R, _ = veldra.rigidez("kelvin", p, t, 1.0, 0.25)
    print("next call:", bool(np.isfinite(R).all()))
"""


def test_ctrl_c_ends_the_wait_for_another_threads_call():
    script = WAITING.format(here=str(Path(__file__).parent))
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(script)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        ready, _, _ = select.select([child.stdout], [], [], 60)
        assert ready and child.stdout.readline() == "waiting\n"
        time.sleep(0.2)  # into the wait for the lock (an earlier signal is taken as well)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert out.splitlines() == ["interrupted; the other call still running: True",
                                "next call: True"], err
