"""A converged rigid-body stiffness: a Gmsh geometry meshed at several sizes, each mesh run, and
every term of K6 extrapolated to the element size 0 with its error estimate (what
``bemrun --refine`` does, from Python).

The levels go from coarse to fine; the finest is the .geo's own sizes (Gmsh's size factor 1) or
``size_variable``'s value, each coarser one ``ratio`` times the next. h = points^(-1/2) on each
level. The value is Richardson's through the last two levels with the expected order p = 1
(element-constant tractions on flat triangles, measured on the rigid circle):
K = K_n + (K_n - K_n-1) / (r^p - 1), r = h_n-1 / h_n. Its error estimate is
1.25 max(|K - K with the observed order|, |K - the same extrapolation one level coarser|), at
least |K - K_n| / 4, with three or more levels (the observed order from the last three), and
|K - K_n| with two.
"""

import math
import os
import tempfile
from collections import namedtuple

import numpy as np

from . import _core
from ._core import InputError

__all__ = ["converged_stiffness", "ConvergedStiffness", "StiffnessTerm"]

StiffnessTerm = namedtuple(
    "StiffnessTerm",
    ["name", "row", "column", "values", "value", "error", "observed_order", "monotone",
     "warning"],
)
StiffnessTerm.__doc__ = """One term of K6 over the levels.

name            "Kxx", "Kyy", "Kzz", "Krx", "Kry", "Krz", or a coupling "ux-ry", "uy-rx"
row, column     its place in K6 (0-based, order ux uy uz rx ry rz)
values          the symmetric part's term on each level, coarse to fine
value, error    extrapolated to h -> 0, and the estimated error of that value (absolute)
observed_order  from the last three levels (None with two levels, or when not monotone)
monotone        every difference between consecutive levels has one sign
warning         empty when the levels look asymptotic; else why they do not
"""

ConvergedStiffness = namedtuple(
    "ConvergedStiffness", ["sizes", "points", "h", "K6", "terms", "warnings", "figure"]
)
ConvergedStiffness.__doc__ = """The result of converged_stiffness.

sizes     the size variable's value (or Gmsh's size factor) of each level, coarse to fine
points    the points of each level's mesh
h         points^(-1/2) of each level
K6        (levels, 6, 6) the symmetric part (K6 + K6') / 2 of each level
terms     list of StiffnessTerm: the diagonal, and the sway-rocking couplings where they are
          not zero by symmetry
warnings  "<term>: <why>" for every term not yet in the asymptotic range
figure    the matplotlib figure when plot was asked for, else None
"""


def _sizes(levels, ratio, size_variable):
    if isinstance(levels, bool) or not isinstance(levels, int) or not 2 <= levels <= 8:
        raise InputError(f"levels must be a whole number from 2 to 8, not {levels!r}")
    try:
        r = float(ratio)
    except (TypeError, ValueError):
        raise InputError(f"ratio must be a number, not {ratio!r}") from None
    if not 1.0 < r <= 4.0:
        raise InputError(f"ratio must lie in (1, 4], not {ratio!r}")
    finest = None
    if size_variable is not None:
        try:
            name, finest = size_variable
            finest = float(finest)
        except (TypeError, ValueError):
            raise InputError(
                f"size_variable must be a pair (NAME, finest value), not {size_variable!r}"
            ) from None
        if not isinstance(name, str) or not name or not finest > 0.0:
            raise InputError(
                f"size_variable must be a name and a value above 0, not {size_variable!r}"
            )
    return _core.refine_sizes(levels, r, finest), r


def converged_stiffness(
    geo,
    solution,
    *,
    about,
    levels=3,
    ratio=2.0,
    size_variable=None,
    physical=None,
    emod=1.0,
    pois=0.25,
    opcao=3,
    threads=None,
    plot=None,
    gmsh="gmsh",
    timeout=300.0,
):
    """The rigid-body stiffness of the mesh of a Gmsh geometry, extrapolated to h -> 0.

    geo            the Gmsh geometry (.geo); Gmsh (Debian's gmsh) meshes it into a private
                   temporary folder, removed afterwards.
    solution       as for rigidez: "boussinesq_cerruti" (bemsurf), "mindlin" (bemdeep), ...
    about          the point the rotations are about, the same on every level.
    levels         2 to 8 meshes; ratio the element size ratio between them (1 < ratio <= 4;
                   2 by default: points grow about 4 times a level, so the coarser levels
                   cost little, and the extrapolation's correction is no larger than the last
                   difference).
    size_variable  (NAME, value): the .geo's size variable and its value on the finest level;
                   None (the default) uses Gmsh's size factor, 1 on the finest level.
    physical       only the triangles of that Gmsh physical surface.
    emod, pois, opcao, threads   as for rigidez.
    plot           None, True (a matplotlib figure: each term against h = points^(-1/2),
                   where order 1 is a straight line, with its extrapolated value and error
                   bar at h = 0) or a file name to save that figure to.
                   Needs matplotlib (python3-matplotlib); without it plot raises ImportError.
    gmsh           the Gmsh program; timeout the seconds Gmsh may take per mesh.

    Returns a ConvergedStiffness. Raises InputError naming the level and the geometry when Gmsh
    is missing or refuses the geometry, when a level has no more points than the one before,
    and for the faults rigidez raises.
    """
    from . import read_mesh, rigid_body_stiffness, rigidez

    if not str(geo).lower().endswith(".geo"):
        raise InputError(f"{geo}: a Gmsh geometry (.geo) is needed")
    if not os.path.isfile(geo):
        raise InputError(f"{geo}: cannot read the geometry")
    sizes, _ = _sizes(levels, ratio, size_variable)
    variable = size_variable[0] if size_variable is not None else None
    about = tuple(float(v) for v in about)
    meshes = []
    with tempfile.TemporaryDirectory(prefix="veldra-refine-") as folder:
        for i, size in enumerate(sizes):
            msh = os.path.join(folder, f"level-{i + 1}.msh")
            log = os.path.join(folder, f"level-{i + 1}.log")
            shown = f"{variable} = {size:g}" if variable else f"size factor {size:g}"
            try:
                _core.mesh_geo(gmsh, str(geo), variable, size, msh, log, float(timeout))
                m = read_mesh(msh, physical=physical)
            except InputError as e:
                raise InputError(f"level {i + 1} ({shown}) of {geo}: {e}") from None
            if meshes and len(m.points) <= len(meshes[-1].points):
                raise InputError(
                    f"level {i + 1} ({shown}) of {geo}: the mesh has {len(m.points)} points, "
                    f"no more than the level before ({len(meshes[-1].points)}): the size "
                    "does not refine this geometry"
                )
            meshes.append(m)
    k6 = []
    for m in meshes:
        R, _ = rigidez(solution, m.points, m.triangles, emod, pois, opcao=opcao,
                       threads=threads)
        K, _ = rigid_body_stiffness(R, m.points, about=about)
        del R
        k6.append(0.5 * (K + K.T))
    points = [len(m.points) for m in meshes]
    h = [1.0 / math.sqrt(n) for n in points]
    terms = [
        StiffnessTerm(
            t["name"], t["row"], t["column"], list(t["values"]), t["value"], t["error"],
            t["observed_order"], t["monotone"], t["warning"],
        )
        for t in _core.extrapolate_stiffness(h, k6)
    ]
    warnings = [f"{t.name}: {t.warning}" for t in terms if t.warning]
    figure = None
    if plot is not None and plot is not False:
        figure = _figure(h, terms)
        if isinstance(plot, (str, os.PathLike)):
            figure.savefig(plot, dpi=100)
    return ConvergedStiffness(list(sizes), points, h, np.array(k6), terms, warnings, figure)


def _figure(h, terms):
    """Each term against h = points^(-1/2), where order 1 is a straight line, and its
    extrapolated value at h = 0 with the error bar."""
    import matplotlib.pyplot as plt

    n = len(terms)
    columns = 4 if n > 6 else 3
    rows = (n + columns - 1) // columns
    fig, axes = plt.subplots(rows, columns, figsize=(3.2 * columns, 2.6 * rows), squeeze=False)
    for ax, t in zip(axes.flat, terms):
        ax.plot(h, t.values, "o-", label="meshes")
        ax.errorbar([0.0], [t.value], yerr=[t.error], fmt="s", color="C3", capsize=4,
                    label="extrapolated")
        ax.plot([0.0, h[-1]], [t.value, t.values[-1]], ":", color="C3")
        ax.set_title(t.name + (" (not asymptotic)" if t.warning else ""), fontsize=9)
        ax.set_xlabel("h = points^(-1/2)", fontsize=8)
        ax.set_xlim(left=-0.05 * h[0])
        ax.tick_params(labelsize=7)
        ax.grid(True, alpha=0.3)
    for ax in list(axes.flat)[n:]:
        ax.set_visible(False)
    axes.flat[0].legend(fontsize=7)
    fig.tight_layout()
    return fig
