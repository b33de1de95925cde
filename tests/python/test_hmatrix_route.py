"""veldra.rigid_body_stiffness_hmatrix against the dense route's K6 (rigidez condensed by
veldra.rigid_body_stiffness) for the three solutions; thread counts, progress and refusals."""

from pathlib import Path

import numpy as np
import pytest

import veldra

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


def k6_difference(k, want):
    """The largest difference of a term against the largest diagonal terms of its kinds."""
    largest = [np.abs(np.diag(want)[:3]).max(), np.abs(np.diag(want)[3:]).max()]
    scale = np.sqrt(np.outer(np.repeat(largest, 3), np.repeat(largest, 3)))
    return float(np.max(np.abs(k - want) / scale))


def mesh(name, depth=0.0, flip=False):
    m = veldra.read_mesh(EXAMPLES / name)
    points = m.points + np.array([0.0, 0.0, depth])
    triangles = m.triangles[:, [0, 2, 1]] if flip else m.triangles
    return points, triangles


# Kelvin on the spherical cavity (the solid outside it), Mindlin on the cavity below the free
# surface, Boussinesq-Cerruti on the surface disk.
CASES = [
    ("kelvin", "sphere-642.txt", 0.0, True, (0.2, -0.3, 0.4)),
    ("mindlin", "sphere-162.txt", 1.5, True, (0.0, 0.0, 1.5)),
    ("boussinesq_cerruti", "disk-217.txt", 0.0, False, (0.0, 0.0, 0.0)),
]


@pytest.mark.parametrize("solution,name,depth,flip,about", CASES)
def test_within_the_dense_route(solution, name, depth, flip, about):
    points, triangles = mesh(name, depth, flip)
    r, _ = veldra.rigidez(solution, points, triangles, 1000.0, 0.3)
    want, _ = veldra.rigid_body_stiffness(r, points, about)
    k, asymmetry, figures = veldra.rigid_body_stiffness_hmatrix(
        solution, points, triangles, about, emod=1000.0, pois=0.3
    )
    assert k6_difference(k, want) <= 1e-3
    assert figures["tolerance"] == 1e-3
    assert len(figures["iterations"]) == 6
    assert set(figures["seconds"]) == {"clustering", "compression", "preconditioner", "iterations"}
    assert asymmetry >= 0.0


def test_tighter_tolerance_closer_and_threads_bit_for_bit():
    points, triangles = mesh("disk-217.txt")
    r, _ = veldra.rigidez("boussinesq_cerruti", points, triangles, 1.0, 0.25)
    want, _ = veldra.rigid_body_stiffness(r, points)
    loose, _, _ = veldra.rigid_body_stiffness_hmatrix("bemsurf", points, triangles, tolerance=1e-2)
    tight, _, _ = veldra.rigid_body_stiffness_hmatrix("bemsurf", points, triangles, tolerance=1e-5)
    assert k6_difference(tight, want) < k6_difference(loose, want)
    one, _, _ = veldra.rigid_body_stiffness_hmatrix("bemsurf", points, triangles, threads=1)
    for threads in (2, 3):
        k, _, _ = veldra.rigid_body_stiffness_hmatrix("bemsurf", points, triangles, threads=threads)
        assert np.array_equal(k, one)


def test_progress_phases_in_order():
    points, triangles = mesh("disk-217.txt")
    phases = []

    def progress(phase, done, total):
        if not phases or phases[-1] != phase:
            phases.append(phase)

    veldra.rigid_body_stiffness_hmatrix("bemsurf", points, triangles, progress=progress)
    assert phases == ["clustering", "compression", "preconditioner", "iterations", "done"]


@pytest.mark.parametrize(
    "change,words",
    [
        ({"opcao": 2}, "opcao must be 1 or 3"),
        ({"tolerance": 0.5}, "tolerance must lie in (0, 0.1]"),
        ({"tolerance": 0.0}, "tolerance must lie in (0, 0.1]"),
        ({"about": (0.0, np.nan, 0.0)}, "about must be three finite coordinates"),
        ({"solution": "elastic"}, "solution must be one of"),
    ],
)
def test_bad_input_refused(change, words):
    points, triangles = mesh("disk-217.txt")
    arguments = {"solution": "bemsurf", "about": (0.0, 0.0, 0.0)} | change
    solution = arguments.pop("solution")
    about = arguments.pop("about")
    with pytest.raises(veldra.InputError, match=words.replace("(", r"\(").replace(")", r"\)")):
        veldra.rigid_body_stiffness_hmatrix(solution, points, triangles, about, **arguments)
