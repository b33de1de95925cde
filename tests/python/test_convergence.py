"""Tests of veldra.converged_stiffness through Gmsh and the package: the rigid circle converges
within its own error estimate, bemrun --refine gives the same numbers, faults are named."""

import json
import math
import os
import shutil
import subprocess
from pathlib import Path

import pytest

import veldra

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
BUILD = Path(os.environ.get("VELDRA_LIBRARY_DIR", ROOT / "build" / "libs")).parent
BEMRUN = BUILD / "tools" / "bemrun" / "bemrun"
G, NU = 1.0, 0.25
EMOD = 2.0 * G * (1.0 + NU)
# The rigid circle of radius 1 bonded to the half-space: the vertical stiffness (Mossakovskii)
# and the torsion (no normal stress: bonded and smooth contact agree) are exact.
BONDED_VERTICAL = 4.0 * G * math.log(3.0 - 4.0 * NU) / (1.0 - 2.0 * NU)
TORSION = 16.0 * G / 3.0

pytestmark = pytest.mark.skipif(shutil.which("gmsh") is None, reason="gmsh is not installed")


def circle(levels=3, geo="footing-circle.geo", finest=0.1, **options):
    return veldra.converged_stiffness(
        EXAMPLES / geo if isinstance(geo, str) else geo, "boussinesq_cerruti", about=(0, 0, 0),
        levels=levels, size_variable=("lc", finest), physical="base", emod=EMOD, pois=NU,
        **options)


@pytest.fixture(scope="module")
def uniform():
    return circle()


@pytest.mark.parametrize("name, exact, largest", [
    ("Kzz", BONDED_VERTICAL, 0.003),
    ("Krz", TORSION, 0.005),
])
def test_circle_lands_within_its_error_estimate(uniform, name, exact, largest):
    term = next(t for t in uniform.terms if t.name == name)
    assert abs(term.value - exact) <= term.error, term
    assert abs(term.value / exact - 1.0) <= largest
    # The estimate says something: below the finest mesh's own error.
    assert term.error < abs(term.values[-1] - exact)


def test_levels_refine_and_the_terms_are_the_diagonal_and_the_couplings(uniform):
    assert uniform.sizes == [0.4, 0.2, 0.1]
    assert uniform.points == sorted(uniform.points) and len(set(uniform.points)) == 3
    assert uniform.K6.shape == (3, 6, 6)
    names = [t.name for t in uniform.terms]
    assert names == ["Kxx", "Kyy", "Kzz", "Krx", "Kry", "Krz", "ux-ry", "uy-rx"]
    for t in uniform.terms:
        assert t.values == [k[t.row, t.column] for k in uniform.K6]
        assert t.observed_order is not None and t.monotone


def test_two_levels_observe_no_order():
    r = circle(levels=2)
    term = next(t for t in r.terms if t.name == "Kzz")
    assert term.observed_order is None
    assert term.error == pytest.approx(abs(term.value - term.values[-1]), rel=1e-12)
    assert abs(term.value - BONDED_VERTICAL) <= term.error


@pytest.mark.skipif(not BEMRUN.exists(), reason="bemrun is not built")
def test_bemrun_refine_gives_the_same_numbers(uniform, tmp_path):
    summary = tmp_path / "k.json"
    subprocess.run([str(BEMRUN), "-q", "--refine", "3", "--size-variable", "lc=0.1",
                    "--rigid-body", "0,0,0", "--physical", "base", "--emod", repr(EMOD),
                    "--pois", repr(NU), "--json", str(summary), "bemsurf",
                    str(EXAMPLES / "footing-circle.geo")],
                   check=True, capture_output=True, timeout=120,
                   env=dict(os.environ, BEM_LIBRARY_PATH=str(BUILD / "libs" / "bemsurf")))
    s = json.loads(summary.read_text())
    assert [lv["points"] for lv in s["levels"]] == uniform.points
    for t, u in zip(s["terms"], uniform.terms):
        assert t["name"] == u.name
        assert t["extrapolated"] == pytest.approx(u.value, rel=1e-12)
        assert t["error"] == pytest.approx(u.error, rel=1e-9)


def test_figure_of_each_term(uniform, tmp_path):
    pytest.importorskip("matplotlib")
    png = tmp_path / "circle.png"
    r = circle(plot=png, finest=0.2)
    assert png.stat().st_size > 1000
    assert len([a for a in r.figure.axes if a.get_visible()]) == len(r.terms)


@pytest.mark.parametrize("arguments, message", [
    ({"levels": 1}, "levels must be a whole number from 2 to 8"),
    ({"ratio": 1.0}, r"ratio must lie in \(1, 4\]"),
    ({"gmsh": "/nonexistent/gmsh"}, "cannot be started"),
    ({"geo": "bad.geo"}, r"level 1 \(lc = 0.4\) of .*bad.geo: .*Gmsh refused the geometry"),
    ({"geo": "sphere-162.txt"}, "a Gmsh geometry"),
    ({"geo": "no-such.geo"}, "cannot read the geometry"),
])
def test_faults_are_named(tmp_path, arguments, message):
    bad = tmp_path / "bad.geo"
    bad.write_text("Point(1) = {0, 0, 0, 1};\nLine(1) = {1, 2};\n")
    geo = arguments.pop("geo", "footing-circle.geo")
    geo = bad if geo == "bad.geo" else (tmp_path / geo if geo == "no-such.geo" else geo)
    with pytest.raises(veldra.InputError, match=message):
        circle(geo=geo, **arguments)


def test_a_size_variable_the_geometry_lacks_is_named():
    with pytest.raises(veldra.InputError, match="the size does not refine this geometry"):
        veldra.converged_stiffness(EXAMPLES / "footing-circle.geo", "boussinesq_cerruti",
                                   about=(0, 0, 0), levels=2, size_variable=("nosuch", 0.2),
                                   physical="base")
