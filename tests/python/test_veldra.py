"""Tests of the veldra package against the exported libraries, loaded with ctypes."""

import ctypes
import os
import re
import shutil
import subprocess
import sys
import textwrap
import threading
import xml.etree.ElementTree as ET
from pathlib import Path

import numpy as np
import pytest

import veldra

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
LIBRARY_DIR = Path(os.environ.get("VELDRA_LIBRARY_DIR", ROOT / "build" / "libs"))
LIBRARIES = {
    "kelvin": ("bemfull", "kelvin3d"),
    "mindlin": ("bemdeep", "mindlin3d"),
    "boussinesq_cerruti": ("bemsurf", "boussinesq_cerruti3d"),
}


def library_call(solution, coord, inc1, npint, emod, pois, opcao=1, fator=0.0):
    """rigidez from the exported library: coord (npt, 3), inc1 (m, 3) 1-based."""
    name, symbol = LIBRARIES[solution]
    lib = ctypes.CDLL(str(LIBRARY_DIR / name / f"lib{name}.so"))
    fn = getattr(lib, symbol)
    npt = coord.shape[0]
    c = np.asfortranarray(coord, dtype=np.float64)
    t = np.asfortranarray(inc1, dtype=np.int32)
    tipo = np.zeros(npt, dtype=np.int32)
    out = np.zeros((3 * npt, 3 * npt), order="F")
    ints = [ctypes.c_int(v) for v in (opcao, npt - npint, npint, t.shape[0])]
    f, e, p = ctypes.c_double(fator), ctypes.c_double(emod), ctypes.c_double(pois)
    ptr = lambda a: a.ctypes.data_as(ctypes.c_void_p)  # noqa: E731
    fn(*[ctypes.byref(i) for i in ints], ctypes.byref(f), ctypes.byref(e), ctypes.byref(p),
       ptr(c), ptr(tipo), ptr(t), ptr(out))
    return out, f.value


@pytest.fixture(scope="module")
def sphere():
    return veldra.read_mesh(EXAMPLES / "sphere-162.txt")


@pytest.fixture(scope="module")
def cavity(sphere):
    """The sphere as a cavity: its normals point inwards, out of the solid around it."""
    return sphere._replace(triangles=np.ascontiguousarray(sphere.triangles[:, ::-1]))


@pytest.fixture(scope="module")
def disk():
    return veldra.read_mesh(EXAMPLES / "disk-217.txt")


def octahedron():
    p = np.array([[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]], float)
    t = np.array([[0, 2, 4], [2, 1, 4], [1, 3, 4], [3, 0, 4],
                  [2, 0, 5], [1, 2, 5], [3, 1, 5], [0, 3, 5]])
    return p, t


# solution, mesh, depth added to x3, opcao (None: left out, which is opcao 3, as in bemrun),
# fator given (None: left out), fator of the library call. Left out, fator is the solution's own
# under opcao 2 (bemrun's: 0.5 for the full space and the buried half-space, 0.05 on the
# surface) and 0 under opcao 1 and 3.
EQUALITY_CASES = [
    ("boussinesq_cerruti", "disk", 0.0, None, None, 0.0),
    ("mindlin", "disk", 1.0, None, None, 0.0),
    ("kelvin", "sphere", 0.0, 1, 0.0, 0.0),
    ("kelvin", "sphere", 0.0, 2, 0.5, 0.5),
    ("kelvin", "sphere", 0.0, 3, 0.0, 0.0),
    ("mindlin", "cavity", 3.0, 1, 0.0, 0.0),
    ("mindlin", "disk", 1.0, 2, 0.5, 0.5),
    ("boussinesq_cerruti", "disk", 0.0, 1, 0.0, 0.0),
    ("kelvin", "sphere", 0.0, 2, None, 0.5),
    ("kelvin", "sphere", 0.0, 3, None, 0.0),
    ("mindlin", "disk", 1.0, 2, None, 0.5),
    ("boussinesq_cerruti", "disk", 0.0, 2, None, 0.05),
    ("boussinesq_cerruti", "disk", 0.0, 1, None, 0.0),
]


@pytest.mark.skipif(not LIBRARY_DIR.is_dir(), reason="the libraries are not built")
@pytest.mark.parametrize("solution,mesh,depth,opcao,given,fator", EQUALITY_CASES)
def test_equals_exported_library_bit_for_bit(request, solution, mesh, depth, opcao, given, fator):
    m = request.getfixturevalue(mesh)
    points = m.points + np.array([0.0, 0.0, depth])
    chosen = {} if opcao is None else {"opcao": opcao}
    R, f = veldra.rigidez(solution, points, m.triangles, 2.5e7, 0.3, fator=given, **chosen)
    opcao = 3 if opcao is None else opcao
    expected, f_lib = library_call(solution, points, m.triangles + 1, 0, 2.5e7, 0.3, opcao, fator)
    assert R.shape == (3 * len(points),) * 2 and R.dtype == np.float64
    assert R.flags["F_CONTIGUOUS"]
    assert np.array_equal(R, expected)
    assert f == f_lib
    if opcao == 2:
        assert f == fator
    assert np.all(np.isfinite(R)) and np.any(R != 0)


def test_library_names_accepted(sphere):
    a, _ = veldra.rigidez("kelvin", sphere.points, sphere.triangles, 1.0, 0.25)
    b, _ = veldra.rigidez("bemfull", sphere.points, sphere.triangles, 1.0, 0.25)
    assert np.array_equal(a, b)


def test_internal_point_on_no_element_is_refused_with_its_number(sphere):
    # Internal points follow the boundary points: the first is point n + 1 in the message.
    with pytest.raises(veldra.InputError, match=f"point {len(sphere.points) + 1} is a node of no"):
        veldra.rigidez("kelvin", sphere.points, sphere.triangles, 1.0, 0.25,
                       internal_points=[[0.0, 0.0, 0.0]])


def test_threads_do_not_change_the_result(sphere):
    results = [veldra.rigidez("kelvin", sphere.points, sphere.triangles, 1.0, 0.25,
                              threads=t)[0] for t in (1, 2, 3)]
    for r in results[1:]:
        assert np.array_equal(results[0], r)


def test_zero_based_indices_and_permuted_mesh(sphere):
    R, _ = veldra.rigidez("kelvin", sphere.points, sphere.triangles, 1.0, 0.25)
    rng = np.random.default_rng(7)
    perm = rng.permutation(len(sphere.points))  # new row i holds old point perm[i]
    inverse = np.argsort(perm)
    Rp, _ = veldra.rigidez("kelvin", sphere.points[perm], inverse[sphere.triangles], 1.0, 0.25)
    dof = (3 * perm[:, None] + np.arange(3)).reshape(-1)
    scale = np.abs(R).max()
    assert np.abs(Rp - R[np.ix_(dof, dof)]).max() < 1e-10 * scale
    # Reversed triangle order: the same matrix up to the rounding of the sums.
    Rr, _ = veldra.rigidez("kelvin", sphere.points, sphere.triangles[::-1], 1.0, 0.25)
    assert np.abs(Rr - R).max() < 1e-10 * scale


# arguments replaced, exception class, words the message must contain
BAD_INPUTS = [
    ({"emod": -1.0}, veldra.InputError, "emod"),
    ({"pois": 0.7}, veldra.InputError, "pois"),
    ({"opcao": 2, "fator": 0.0}, veldra.InputError, "fator"),
    ({"opcao": 4}, veldra.InputError, "opcao"),
    ({"solution": "laplace"}, veldra.InputError, "solution"),
    ({"points": np.zeros((6, 2))}, veldra.InputError, "shape (n, 3)"),
    ({"points": np.array([["a"] * 3] * 6)}, veldra.InputError, "real numbers"),
    ({"points": np.full((6, 3), np.nan)}, veldra.InputError, "not finite"),
    ({"triangles": np.zeros((8, 3), dtype=float)}, veldra.InputError, "integer array"),
    ({"triangles": np.zeros((8, 4), dtype=int)}, veldra.InputError, "shape (m, 3)"),
    ({"triangles": np.zeros((0, 3), dtype=int)}, veldra.InputError, "at least one triangle"),
    ({"triangles": np.array([[0, 1, 6]])}, veldra.InputError, "triangles[0, 2] = 6"),
    ({"triangles": np.array([[0, -1, 2]])}, veldra.InputError, "triangles[0, 1] = -1"),
    ({"triangles": np.array([[0, 0, 2]])}, veldra.InputError, "element 1"),
    # The package's checks count rows from 0, the libraries' messages points from 1: each says so.
    ({"points": np.array([[0.0, 0, 0]] * 3 + [[np.inf, 0, 0]] + [[0.0, 0, 0]] * 2)},
     veldra.InputError, "points[3] (row 3, counted from 0) is not finite"),
    ({"triangles": np.array([[0, 0, 2]])}, veldra.InputError,
     "[the libraries count from 1: point i is row i - 1 of points"),
    ({"solution": "bemsurface"}, veldra.InputError,
     "or a library's name (or its entry point's): 'bemfull' ('kelvin3d'), 'bemdeep' "
     "('mindlin3d'), 'bemsurf' ('boussinesq_cerruti3d'); not 'bemsurface'"),
    ({"threads": 0}, veldra.InputError, "threads"),
    ({"progress": 3}, veldra.InputError, "progress"),
]


@pytest.mark.parametrize("change,error,words", BAD_INPUTS)
def test_bad_input_raises_and_the_next_call_works(change, error, words):
    p, t = octahedron()
    args = {"solution": "kelvin", "points": p, "triangles": t, "emod": 1.0, "pois": 0.25}
    args.update(change)
    with pytest.raises(error) as info:
        veldra.rigidez(**args)
    assert isinstance(info.value, ValueError) and isinstance(info.value, veldra.Error)
    assert words in str(info.value)
    R, _ = veldra.rigidez("kelvin", p, t, 1.0, 0.25)
    assert np.all(np.isfinite(R))


BAD_LIBRARY_INPUTS = [
    ("kelvin", {"emod": -1.0}),
    ("kelvin", {"pois": 0.7}),
    ("mindlin", {"depth": -2.0}),
    ("boussinesq_cerruti", {"depth": 1.0}),
]


@pytest.mark.skipif(not LIBRARY_DIR.is_dir(), reason="the libraries are not built")
@pytest.mark.parametrize("solution,change", BAD_LIBRARY_INPUTS)
def test_message_is_the_one_the_library_prints(solution, change, tmp_path):
    p, t = octahedron()
    p = p + np.array([0.0, 0.0, change.get("depth", 0.0)])
    emod, pois = change.get("emod", 1.0), change.get("pois", 0.25)
    with pytest.raises(veldra.Error) as info:
        veldra.rigidez(solution, p, t, emod, pois)
    np.save(tmp_path / "p.npy", p)
    np.save(tmp_path / "t.npy", t + 1)
    script = textwrap.dedent(f"""
        import sys, numpy as np
        sys.path.insert(0, {str(Path(__file__).parent)!r})
        from test_veldra import library_call
        library_call({solution!r}, np.load({str(tmp_path / 'p.npy')!r}),
                     np.load({str(tmp_path / 't.npy')!r}), 0, {emod!r}, {pois!r})
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=60, env=dict(os.environ))
    assert run.returncode == 1
    # The library's words, and after them, when they name a point, an element or a node, how
    # the libraries count (the package's own messages count rows from 0).
    message, note, _ = str(info.value).partition(" [the libraries count from 1")
    assert run.stdout == f" *** {message}\nStop - Program terminated.\n"
    assert bool(note) == bool(re.search(r"\b(points?|elements?|nodes?) \(?[0-9]", message))


# severity (0 warning, 1 fatal, 2 terminal), code, class
CONDITIONS = [
    (2, 2, veldra.StorageError, MemoryError),
    (1, 2, veldra.SingularMatrixError, veldra.Error),
    (1, 3, veldra.InputError, ValueError),
    (2, 1, veldra.Error, veldra.Error),
]


@pytest.mark.parametrize("severity,code,cls,also", CONDITIONS)
def test_fatal_path_classes(severity, code, cls, also):
    with pytest.raises(cls) as info:
        veldra._core._raise_fatal(severity, code, "routine", "the text")
    assert isinstance(info.value, also)
    assert info.value.code == code and info.value.text == "the text"
    assert str(info.value).endswith(f" {code} from routine: the text")
    assert type(info.value) is cls


def test_exhausted_storage_raises_memory_error_and_the_interpreter_lives_on(tmp_path):
    if os.environ.get("VELDRA_SANITIZED"):
        pytest.skip("the address space limit does not apply under the sanitizer")
    script = textwrap.dedent(f"""
        import resource, numpy as np, veldra
        m = veldra.read_mesh({str(EXAMPLES / 'sphere-642.txt')!r})
        n = 3 * len(m.points)
        with open('/proc/self/status') as f:
            vm = [int(l.split()[1]) for l in f if l.startswith('VmSize')][0] * 1024
        # Room for the result, not for the working storage (h, a matrix of order n).
        limit = vm + 8 * n * n + (8 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            veldra.rigidez('kelvin', m.points, m.triangles, 1.0, 0.25, threads=1)
        except MemoryError as e:
            assert isinstance(e, veldra.StorageError), type(e)
            print('storage:', e)
        p = np.array([[1,0,0],[-1,0,0],[0,1,0],[0,-1,0],[0,0,1],[0,0,-1]], float)
        t = np.array([[0,2,4],[2,1,4],[1,3,4],[3,0,4],[2,0,5],[1,2,5],[3,1,5],[0,3,5]])
        R, _ = veldra.rigidez('kelvin', p, t, 1.0, 0.25, threads=1)
        print('next call:', bool(np.isfinite(R).all()))
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=120, env=dict(os.environ))
    assert run.returncode == 0, run.stderr
    assert "storage: TERMINAL 2 from" in run.stdout
    assert "The required storage cannot be allocated" in run.stdout
    assert "next call: True" in run.stdout


def test_progress_records_and_an_exception_from_the_callback(sphere):
    records = []
    R, _ = veldra.rigidez("kelvin", sphere.points, sphere.triangles, 1.0, 0.25, threads=2,
                          progress=lambda *r: records.append(r))
    phases = [r[0] for r in records]
    assert phases[0] == "assembly" and phases[-1] == "done"
    assembly = [(d, t) for p, d, t in records if p == "assembly"]
    assert assembly[-1] == (len(sphere.points), len(sphere.points))
    assert all(a[0] <= b[0] for a, b in zip(assembly, assembly[1:]))
    # Every phase counts its own work up to its total, the dense ones with steps between.
    for phase in {p for p in phases if p not in ("call", "done")}:
        counts = [(d, t) for p, d, t in records if p == phase]
        assert all(a[0] <= b[0] for a, b in zip(counts, counts[1:])), phase
        assert counts[-1][0] == counts[-1][1], phase
        if phase != "assembly":
            assert any(0 < d < t for d, t in counts), phase
    # The whole call's share follows every phase record, only goes up and ends at its total.
    call = [(d, t) for p, d, t in records if p == "call"]
    assert len(call) == len([p for p in phases if p not in ("call", "done")])
    assert all(a[0] <= b[0] for a, b in zip(call, call[1:]))
    assert call[-1][0] == call[-1][1] and len({t for _, t in call}) == 1
    plain, _ = veldra.rigidez("kelvin", sphere.points, sphere.triangles, 1.0, 0.25)
    assert np.array_equal(R, plain)

    class Stop(Exception):
        pass

    def stop(phase, done, total):
        if phase == "assembly" and done > 10:
            raise Stop("enough")

    with pytest.raises(Stop):
        veldra.rigidez("kelvin", sphere.points, sphere.triangles, 1.0, 0.25, threads=2,
                       progress=stop)
    again, _ = veldra.rigidez("kelvin", sphere.points, sphere.triangles, 1.0, 0.25)
    assert np.array_equal(again, plain)


def test_the_interpreter_lock_is_released():
    # The call takes about a second on one thread; once this thread has run 50 times while it
    # works, the call is abandoned at its next record instead of run to its end.
    m = veldra.read_mesh(EXAMPLES / "sphere-642.txt")
    done, enough = threading.Event(), threading.Event()
    ticks = 0

    class Stopped(Exception):
        pass

    def stop_when_enough(*record):
        if enough.is_set():
            raise Stopped

    def work():
        try:
            veldra.rigidez("kelvin", m.points, m.triangles, 1.0, 0.25, threads=1,
                           progress=stop_when_enough)
        except Stopped:
            pass
        done.set()

    worker = threading.Thread(target=work)
    worker.start()
    while not done.is_set():
        ticks += 1
        if ticks == 50:
            enough.set()
        done.wait(0.001)
    worker.join()
    assert ticks >= 50


def test_rigid_body_stiffness_is_t_r_t(disk):
    R, _ = veldra.rigidez("boussinesq_cerruti", disk.points, disk.triangles, 1.0, 0.3)
    about = np.array([0.1, -0.2, 0.0])
    K6, asym = veldra.rigid_body_stiffness(R, disk.points, about=about)
    n = len(disk.points)
    T = np.zeros((3 * n, 6))
    for k in range(3):
        T[k::3, k] = 1.0
        axis = np.eye(3)[k]
        T[:, 3 + k] = np.cross(axis, disk.points - about).reshape(-1)
    expected = T.T @ R @ T
    assert np.allclose(K6, expected, rtol=1e-12, atol=1e-12 * np.abs(expected).max())
    assert asym == pytest.approx(np.linalg.norm(K6 - K6.T) / np.linalg.norm(K6), rel=1e-9)
    with pytest.raises(veldra.InputError, match="shape"):
        veldra.rigid_body_stiffness(R[:-3, :-3], disk.points)


def test_read_gmsh_file_and_physical_surface(tmp_path):
    gmsh = shutil.which("gmsh")
    if gmsh is None:
        pytest.skip("gmsh is not installed")
    msh = tmp_path / "footing.msh"
    subprocess.run([gmsh, "-2", "-format", "msh41", str(EXAMPLES / "footing-square.geo"),
                    "-o", str(msh)], check=True, capture_output=True, timeout=120)
    whole = veldra.read_mesh(msh)
    assert "base" in whole.physical_names
    base = veldra.read_mesh(msh, physical="base")
    assert base.triangles.min() == 0 and base.triangles.max() == len(base.points) - 1
    assert np.allclose(base.points[:, 2], 0.0)
    R, _ = veldra.rigidez("boussinesq_cerruti", base.points, base.triangles, 1.0, 0.25)
    assert R.shape == (3 * len(base.points),) * 2
    with pytest.raises(veldra.InputError, match="no physical surface named 'roof'"):
        veldra.read_mesh(msh, physical="roof")


def test_read_mesh_faults_name_the_file_and_line(tmp_path):
    bad = tmp_path / "bad.msh"
    bad.write_text("$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 2 1\n")
    with pytest.raises(veldra.InputError, match="bad.msh:"):
        veldra.read_mesh(bad)
    with pytest.raises(veldra.InputError, match="missing.msh: cannot open the mesh file"):
        veldra.read_mesh(tmp_path / "missing.msh")
    with pytest.raises(veldra.InputError, match="sphere-162.txt: physical= selects a surface"):
        veldra.read_mesh(EXAMPLES / "sphere-162.txt", physical="base")


def test_write_vtu_fields(tmp_path):
    p, t = octahedron()
    out = tmp_path / "o.vtu"
    u = np.arange(18.0).reshape(6, 3)
    veldra.write_vtu(out, p, t, displacement=u, pressure=np.arange(8.0))
    root = ET.parse(out).getroot()
    arrays = {a.get("Name"): a for a in root.iter("DataArray") if a.get("Name")}
    got = np.array(arrays["displacement"].text.split(), float).reshape(6, 3)
    assert np.array_equal(got, u)
    assert arrays["displacement"].get("NumberOfComponents") == "3"
    cell = root.find(".//CellData")
    assert any(a.get("Name") == "pressure" for a in cell)
    with pytest.raises(veldra.InputError, match="rows"):
        veldra.write_vtu(out, p, t, bad=np.zeros(5))


def test_help_reads_well():
    for f in (veldra.rigidez, veldra.read_mesh, veldra.rigid_body_stiffness, veldra.write_vtu):
        assert f.__doc__ and len(f.__doc__.splitlines()) > 3
    assert "0-based" in veldra.rigidez.__doc__
    assert "0.5 for kelvin, mindlin; 0.05 for boussinesq_cerruti" in veldra.rigidez.__doc__


# Another interpreter than the one the package was built for: the import says which one it was
# built for and how to build for this one, instead of failing on numpy or on the extension.
def _copy_of_package(folder):
    """A copy of the built package in folder/veldra."""
    shutil.copytree(Path(veldra.__file__).parent, folder / "veldra",
                    ignore=shutil.ignore_patterns("__pycache__"))
    return folder / "veldra"


def test_virtual_environment_without_numpy_names_the_interpreter_built_for(tmp_path):
    env = tmp_path / "env"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(env)], check=True,
                   capture_output=True, timeout=120)
    run = subprocess.run([str(env / "bin" / "python"), "-c", "import veldra"],
                         capture_output=True, text=True, timeout=60,
                         env={**os.environ, "PYTHONPATH": str(Path(veldra.__file__).parents[1])})
    assert run.returncode == 1
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: veldra needs numpy, which this interpreter"), run.stderr
    assert f"The package was built for {veldra._build.PYTHON}, which has it" in last
    assert str(env / "bin" / "python") in last and "-m pip install numpy" in last


def test_package_built_for_another_interpreter_says_which(tmp_path):
    package = _copy_of_package(tmp_path)
    core = package / veldra._build.CORE_FILE
    other = "_core.cpython-39-x86_64-linux-gnu.so"
    core.rename(package / other)
    (package / "_build.py").write_text(
        'PYTHON = "/opt/python3.9/bin/python3"\nPYTHON_VERSION = "3.9.18"\n'
        f'CORE_FILE = "{other}"\n')
    run = subprocess.run([sys.executable, "-c", "import veldra"], capture_output=True, text=True,
                         timeout=60, env={**os.environ, "PYTHONPATH": str(tmp_path)})
    assert run.returncode == 1
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith(f"ImportError: veldra's compiled part ({other}) was built for "
                           "/opt/python3.9/bin/python3 (Python 3.9.18); this interpreter, "
                           f"{sys.executable}"), run.stderr
    assert f"-DPython3_EXECUTABLE={sys.executable}" in last
