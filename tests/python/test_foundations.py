"""veldra.coupled_stiffness: several rigid bodies (Gmsh physical surfaces meshed by gmsh in the
test) with their coupling. Dense and H-matrix routes agree for the three solutions; the bodies
linked rigidly give the K6 of their union from rigidez and rigid_body_stiffness; one body is
rigid_body_stiffness's K6; far apart the bodies uncouple; route="auto" takes bemrun's route
with bemrun's reason, and the forces and tractions are bemrun's .vtu fields; a run neither
route can make is refused before any work; the refusals."""

import os
import re
import subprocess
from pathlib import Path

import numpy as np
import pytest

import veldra

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
BUILD = Path(os.environ.get("VELDRA_LIBRARY_DIR", ROOT / "build" / "libs")).resolve().parent
BEMRUN = BUILD / "tools" / "bemrun" / "bemrun"

# Two square footings 1 x 1 on the free surface, centres d apart; "AB" both as one surface.
SQUARES = """SetFactory("OpenCASCADE");
DefineConstant[ d = 3, lc = 0.25 ];
Rectangle(1) = {-0.5, -0.5, 0, 1, 1};
Rectangle(2) = {d - 0.5, -0.5, 0, 1, 1};
Physical Surface("A") = {1};
Physical Surface("B") = {2};
Physical Surface("AB") = {1, 2};
MeshSize{ PointsOf{ Surface{:}; } } = lc;
"""

# Two embedded boxes (base and walls), normals into the boxes.
BOXES = """SetFactory("OpenCASCADE");
DefineConstant[ d = 2, lc = 0.3 ];
Box(1) = {-0.5, -0.5, 0, 1, 1, 0.5};
Box(2) = {d - 0.5, -0.5, 0, 1, 1, 0.5};
Physical Surface("A") = {1, 2, 3, 4, 6};
Physical Surface("B") = {7, 8, 9, 10, 12};
Mesh.MeshSizeMin = lc;
Mesh.MeshSizeMax = lc;
ReverseMesh Surface{:};
"""

# Two spherical cavities of radius 1, normals into the cavities.
CAVITIES = """SetFactory("OpenCASCADE");
DefineConstant[ d = 3, lc = 0.5 ];
Sphere(1) = {0, 0, 20, 1};
Sphere(2) = {d, 0, 20, 1};
Physical Surface("A") = {1};
Physical Surface("B") = {2};
Mesh.MeshSizeMax = lc;
ReverseMesh Surface{:};
"""


def gmsh(folder, geo, d=None, **numbers):
    """The .geo text meshed by gmsh with its numbers set (d the spacing)."""
    (folder / "two.geo").write_text(geo)
    out = folder / "two.msh"
    if d is not None:
        numbers["d"] = d
    settings = [a for name, value in numbers.items() for a in ("-setnumber", name, str(value))]
    subprocess.run(
        ["gmsh", "-2", "-format", "msh41", *settings, str(folder / "two.geo"), "-o", str(out)],
        check=True, capture_output=True, timeout=300,
    )
    return out


def difference(k, want):
    """The largest |k - want| against the largest diagonal terms of want of their kinds."""
    kind = np.arange(want.shape[0]) % 6 // 3
    diagonal = np.abs(np.diag(want))
    largest = np.array([diagonal[kind == 0].max(), diagonal[kind == 1].max()])[kind]
    return float(np.max(np.abs(k - want) / np.sqrt(np.outer(largest, largest))))


@pytest.mark.parametrize(
    "solution,geo,d",
    [("boussinesq_cerruti", SQUARES, 2), ("mindlin", BOXES, 2), ("kelvin", CAVITIES, 3)],
)
def test_routes_agree(tmp_path, solution, geo, d):
    msh = gmsh(tmp_path, geo, d)
    dense = veldra.coupled_stiffness(
        solution, msh, ["A", "B"], route="dense", emod=100.0, pois=0.3
    )
    hmatrix = veldra.coupled_stiffness(
        solution, msh, ["A", "B"], route="hmatrix", emod=100.0, pois=0.3
    )
    assert dense.K.shape == (12, 12)
    assert difference(hmatrix.K, dense.K) <= 1e-3
    assert [b["name"] for b in dense.bodies] == ["A", "B"]
    assert dense.labels[6] == "B ux" and dense.labels[11] == "B rz"
    assert len(hmatrix.figures["iterations"]) == 12
    assert hmatrix.figures["route"] == "hmatrix" and "auto_route" not in hmatrix.figures
    assert dense.figures == {"route": "dense"}
    # The coupling is there to be found, well above the routes' difference.
    assert np.abs(coupling(dense.K)).max() > 0.01


def coupling(k):
    """Body A's forces from body B's motions against the diagonal blocks."""
    return k[:6, 6:] / np.sqrt(np.abs(np.outer(np.diag(k)[:6], np.diag(k)[6:])))


def linking(centre, p):
    """Body motion (about centre) of the union's motion about p: t + w x (centre - p), w."""
    r = np.asarray(centre) - np.asarray(p)
    e = np.eye(6)
    e[:3, 3:] = -np.array([[0, -r[2], r[1]], [r[2], 0, -r[0]], [-r[1], r[0], 0]])
    return e


@pytest.mark.parametrize("route,within", [("dense", 1e-9), ("hmatrix", 1e-3)])
def test_linked_bodies_give_the_unions_k6(tmp_path, route, within):
    msh = gmsh(tmp_path, SQUARES, 2)
    p = (0.7, -0.4, 0.0)
    both = veldra.coupled_stiffness("bemsurf", msh, ["A", "B"], route=route)
    union = veldra.read_mesh(msh, physical="AB")
    r, _ = veldra.rigidez("bemsurf", union.points, union.triangles, 1.0, 0.25)
    want, _ = veldra.rigid_body_stiffness(r, union.points, p)
    e = np.vstack([linking(b["about"], p) for b in both.bodies])
    assert difference(e.T @ both.K @ e, want) <= within


def test_one_body_is_rigid_body_stiffness(tmp_path):
    msh = gmsh(tmp_path, SQUARES, 2)
    one = veldra.coupled_stiffness("bemsurf", msh, "B", about=(2.0, 0.1, 0.0))
    body = veldra.read_mesh(msh, physical="B")
    r, _ = veldra.rigidez("bemsurf", body.points, body.triangles, 1.0, 0.25)
    want, _ = veldra.rigid_body_stiffness(r, body.points, (2.0, 0.1, 0.0))
    assert np.array_equal(one.K, want)
    assert one.bodies == [{"name": "B", "about": (2.0, 0.1, 0.0), "points": len(body.points)}]


def test_far_apart_each_block_is_the_footings_own(tmp_path):
    msh = gmsh(tmp_path, SQUARES, 64)
    both = veldra.coupled_stiffness("bemsurf", msh, ["A", "B"])
    for a, name in enumerate("AB"):
        alone = veldra.coupled_stiffness("bemsurf", msh, name)
        assert alone.bodies[0]["about"] == pytest.approx(both.bodies[a]["about"])
        block = both.K[6 * a : 6 * a + 6, 6 * a : 6 * a + 6]
        assert difference(block, alone.K) < 1e-4
    assert np.abs(coupling(both.K)).max() < 0.01


@pytest.mark.parametrize(
    "names,change,error,words",
    [
        (["A", "C"], {}, veldra.InputError, "no physical surface named 'C'; the file names: A, AB"),
        (["A", "B", "A"], {}, veldra.InputError, "names the physical surface 'A' twice"),
        (["A", "AB"], {}, veldra.InputError, "belongs to the physical surfaces 'A' and 'AB'"),
        (["A", "B"], {"about": (0, 0, 0)}, veldra.InputError, "for one body only"),
        ([], {}, veldra.InputError, "non-empty list of names"),
        (["A"], {"route": "sparse"}, veldra.InputError, "route must be 'auto', 'dense' or"),
        (["A"], {"route": "Auto"}, veldra.InputError, "not 'Auto'"),
        (["A"], {"route": None}, veldra.InputError, "route must be 'auto', 'dense' or"),
        (["A"], {"route": "hmatrix", "opcao": 2}, veldra.InputError, "opcao must be one of (1, 3)"),
        (["A"], {"path": EXAMPLES / "disk-217.txt"}, veldra.InputError, "a model data file"),
    ],
)
def test_refusals(tmp_path, names, change, error, words):
    msh = gmsh(tmp_path, SQUARES, 3)
    arguments = {"path": msh, **change}
    path = arguments.pop("path")
    with pytest.raises(error, match=words.replace("(", r"\(").replace(")", r"\)")):
        veldra.coupled_stiffness("bemsurf", path, names, **arguments)


def test_hmatrix_route_same_bits_for_any_thread_count(tmp_path):
    msh = gmsh(tmp_path, SQUARES, 2)
    one = veldra.coupled_stiffness("bemsurf", msh, ["A", "B"], route="hmatrix", threads=1)
    for threads in (2, 3):
        k = veldra.coupled_stiffness("bemsurf", msh, ["A", "B"], route="hmatrix", threads=threads)
        assert np.array_equal(k.K, one.K)


# Both routes of route="auto", as bemrun takes them for the same mesh (--foundations without
# rigidez written): the footings below bemsurf's crossover, the cavities above bemfull's.
@pytest.mark.parametrize(
    "solution,library,geo,numbers,route",
    [
        ("boussinesq_cerruti", "bemsurf", SQUARES, {"d": 2}, "dense"),
        ("kelvin", "bemfull", CAVITIES, {"d": 3, "lc": 0.22}, "hmatrix"),
    ],
    ids=["footings", "cavities"],
)
@pytest.mark.skipif(not BEMRUN.exists(), reason="bemrun is not built")
def test_auto_route_forces_and_tractions_as_bemruns(tmp_path, solution, library, geo, numbers,
                                                   route):
    msh = gmsh(tmp_path, geo, **numbers)
    c = veldra.coupled_stiffness(solution, msh, ["A", "B"])
    assert c.figures["route"] == route
    assert c.figures["auto_route"].startswith(route + ": ")
    # The route taken is the named route's computation, bit for bit.
    named = veldra.coupled_stiffness(solution, msh, ["A", "B"], route=route)
    assert np.array_equal(c.K, named.K) and np.array_equal(c.tractions, named.tractions)
    n, m = len(c.points), c.triangles.shape[0]
    assert c.forces.shape == c.tractions.shape == (n, 3, 12) and c.triangles.shape == (m, 3)
    assert sum(b["points"] for b in c.bodies) == n
    # K's columns from the forces (the layout): K[r, c] = sum(T_r * forces[:, :, c]).
    t = np.zeros((n, 3, 12))
    first = 0
    for a, body in enumerate(c.bodies):
        rows = slice(first, first + body["points"])
        first += body["points"]
        for i in range(3):
            t[rows, i, 6 * a + i] = 1.0
            w = np.eye(3)[i]
            t[rows, :, 6 * a + 3 + i] = np.cross(w, c.points[rows] - np.array(body["about"]))
    k = np.einsum("nkr,nkc->rc", t, c.forces)
    assert np.abs(k - c.K).max() <= 1e-12 * np.abs(c.K).max()

    run = subprocess.run(
        [str(BEMRUN), "-q", "--no-matrix", "--foundations", "A,B", "--vtk", "k.vtu", library,
         str(msh)],
        cwd=tmp_path, capture_output=True, text=True, timeout=300,
        env={k: v for k, v in os.environ.items() if k != "BEM_LIBRARY_PATH"},
    )
    assert run.returncode == 0, run.stderr
    said = re.search(r"^auto route +: (.*)$", run.stdout, re.M)
    assert said is not None, run.stdout
    assert said.group(1) == c.figures["auto_route"]
    vtk = pytest.importorskip("vtk")
    from vtk.util.numpy_support import vtk_to_numpy

    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(str(tmp_path / "k.vtu"))
    reader.Update()
    grid = reader.GetOutput()
    assert np.array_equal(vtk_to_numpy(grid.GetPoints().GetData()), c.points)
    for column, label in enumerate(c.labels):
        name = label.replace(" ", "_")
        for field, values in (("force_", c.forces), ("traction_", c.tractions)):
            want = vtk_to_numpy(grid.GetPointData().GetArray(field + name))
            scale = np.abs(want).max()
            assert scale > 0.0
            assert np.abs(values[:, :, column] - want).max() <= 1e-12 * scale, field + name


# A flat square of n x n points (structured, so that gmsh meshes it at once).
GRID = """Point(1) = {0, 0, 0}; Point(2) = {1, 0, 0}; Point(3) = {1, 1, 0}; Point(4) = {0, 1, 0};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4};
Plane Surface(1) = {1};
Transfinite Curve{1, 2, 3, 4} = n;
Transfinite Surface{1};
Physical Surface("A") = {1};
"""


def available_bytes():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return None


# Under opcao 2 the H-matrix route does not apply; a mesh whose rigidez is larger than the
# memory available cannot take the dense route either: StorageError with the rule's reason,
# before any work (no progress record; the mesh is only read).
@pytest.mark.skipif(available_bytes() is None, reason="no /proc/meminfo")
def test_auto_refuses_before_any_work_when_neither_route_can_run(tmp_path):
    side = int(np.sqrt(np.sqrt(2.0 * available_bytes() / 72.0))) + 1
    msh = gmsh(tmp_path, GRID, n=side)
    records = []
    with pytest.raises(veldra.StorageError) as e:
        veldra.coupled_stiffness(
            "bemsurf", msh, "A", opcao=2, progress=lambda *r: records.append(r)
        )
    assert f"{side * side:,} points: the dense route needs" in str(e.value)
    assert "and the H-matrix route takes --opcao 1 or 3, not 2" in str(e.value)
    assert records == []
