"""veldra.coupled_stiffness: several rigid bodies (Gmsh physical surfaces meshed by gmsh in the
test) with their coupling. Dense and H-matrix routes agree for the three solutions; the bodies
linked rigidly give the K6 of their union from rigidez and rigid_body_stiffness; one body is
rigid_body_stiffness's K6; far apart the bodies uncouple; the refusals."""

import subprocess
from pathlib import Path

import numpy as np
import pytest

import veldra

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"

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


def gmsh(folder, geo, d):
    (folder / "two.geo").write_text(geo)
    out = folder / "two.msh"
    subprocess.run(
        ["gmsh", "-2", "-format", "msh41", "-setnumber", "d", str(d), str(folder / "two.geo"),
         "-o", str(out)],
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
    dense = veldra.coupled_stiffness(solution, msh, ["A", "B"], emod=100.0, pois=0.3)
    hmatrix = veldra.coupled_stiffness(
        solution, msh, ["A", "B"], route="hmatrix", emod=100.0, pois=0.3
    )
    assert dense.K.shape == (12, 12)
    assert difference(hmatrix.K, dense.K) <= 1e-3
    assert [b["name"] for b in dense.bodies] == ["A", "B"]
    assert dense.labels[6] == "B ux" and dense.labels[11] == "B rz"
    assert len(hmatrix.figures["iterations"]) == 12
    assert dense.figures == {}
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
        (["A"], {"route": "sparse"}, veldra.InputError, "route must be 'dense' or 'hmatrix'"),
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
