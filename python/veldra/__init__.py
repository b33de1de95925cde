"""Boundary element stiffness of elastic solids and half-spaces, from NumPy.

A boundary element mesh is a surface of flat 3-node triangles: ``points`` is an (n, 3) float
array of coordinates and ``triangles`` an (m, 3) integer array of 0-based row numbers of
``points``. The half-space solutions take x3 as the depth, positive into the solid (the free
surface is x3 = 0).

Functions:
    rigidez               the (3n, 3n) stiffness of the boundary region (the three solutions)
    read_mesh             a Gmsh mesh (ASCII 4.1 or 2.2) or a model data file
    rigid_body_stiffness  the 6 x 6 stiffness of a rigid body bonded to the mesh
    rigid_body_stiffness_hmatrix  the same without rigidez, by hierarchical matrices
    coupled_stiffness     several rigid bodies (Gmsh physical surfaces) with their coupling
    write_vtu             the mesh and point or cell data for ParaView
    converged_stiffness   a .geo meshed at several sizes, K6 extrapolated to h -> 0 with its error

The package counts rows from 0; the libraries' messages, which the exceptions carry, count points
and elements from 1 (point i is row i - 1 of points), and say so.

Every failure of the core raises an exception derived from ``veldra.Error``, with the message
the libraries print: bad input is also a ``ValueError`` (``veldra.InputError``), exhausted
storage also a ``MemoryError`` (``veldra.StorageError``), a singular matrix is a
``veldra.SingularMatrixError``, and a file that cannot be written is also an ``OSError``
(``veldra.OutputError``). The interpreter lives on and the next call works. Ctrl-C ends a
running rigidez call at its next progress record with KeyboardInterrupt.

Licence: BSD-3-Clause (see the LICENSE file).
"""

import importlib.machinery
import os
import re
import sys
from collections import namedtuple


def _build_info():
    """What the build wrote about the compiled part (veldra/_build.py), or None without it."""
    try:
        from . import _build
    except ImportError:
        return None
    return _build


def _interpreter_fault():
    """Why this interpreter cannot load the compiled part, naming the one it was built for and
    how to build for this one; None when it can."""
    build = _build_info()
    if build is None or build.CORE_FILE[len("_core"):] in importlib.machinery.EXTENSION_SUFFIXES:
        return None
    return (
        f"veldra's compiled part ({build.CORE_FILE}) was built for {build.PYTHON} (Python "
        f"{build.PYTHON_VERSION}); this interpreter, {sys.executable} (Python "
        f"{sys.version.split()[0]}), cannot load it. Run the package with {build.PYTHON}, or "
        f"build it for this interpreter: cmake -S . -B build -DPython3_EXECUTABLE="
        f"{sys.executable} (it needs this interpreter's headers, numpy and pybind11), then "
        f"cmake --build build"
    )


if _interpreter_fault() is not None:
    raise ImportError(_interpreter_fault())
try:
    import numpy as np
except ImportError as error:
    _built = _build_info()
    raise ImportError(
        f"veldra needs numpy, which this interpreter ({sys.executable}) cannot import ({error})."
        + (f" The package was built for {_built.PYTHON}, which has it: run it with that" if _built
           else " Run the package with the interpreter it was built for")
        + f", or install numpy for this one ({sys.executable} -m pip install numpy)"
    ) from error

from . import _core
from ._core import Error, InputError, OutputError, SingularMatrixError, StorageError

__all__ = [
    "rigidez",
    "read_mesh",
    "rigid_body_stiffness",
    "rigid_body_stiffness_hmatrix",
    "coupled_stiffness",
    "Coupled",
    "write_vtu",
    "converged_stiffness",
    "Mesh",
    "Error",
    "InputError",
    "OutputError",
    "StorageError",
    "SingularMatrixError",
]
# The project's version, built into the compiled part.
__version__ = _core.__version__

# The libraries of the compiled part, and every name accepted for each: the solution's, the
# library's and the entry point's.
_Library = namedtuple("_Library", ["solution", "name", "entry", "default_fator"])
_LIBRARIES = [_Library(*row) for row in _core.libraries()]
_SOLUTIONS = {key: lib for lib in _LIBRARIES for key in (lib.solution, lib.name, lib.entry)}


def _fator_defaults():
    """The default fator of every solution, grouped by value: "0.5 for kelvin, mindlin; ..."."""
    groups = {}
    for lib in _LIBRARIES:
        groups.setdefault(lib.default_fator, []).append(lib.solution)
    return "; ".join(f"{value:g} for {', '.join(names)}" for value, names in groups.items())


Mesh = namedtuple("Mesh", ["points", "triangles", "physical_names", "node_numbers"])
Mesh.__doc__ = """A mesh read by read_mesh.

points          (n, 3) float64 coordinates
triangles       (m, 3) int64, 0-based rows of points
physical_names  names of the Gmsh physical surfaces of the file (empty for a model data file)
node_numbers    the file's node number (Gmsh tag) of every row of points
"""


def _points(name, value):
    """An (n, 3) float64 array in Fortran order (the core's layout), or InputError."""
    a = np.asarray(value)
    if a.dtype == object or not (
        np.issubdtype(a.dtype, np.floating) or np.issubdtype(a.dtype, np.integer)
    ):
        raise InputError(f"{name} must be an array of real numbers, not of {a.dtype}")
    if a.ndim != 2 or a.shape[1] != 3:
        raise InputError(f"{name} must have shape (n, 3), not {a.shape}")
    a = np.asfortranarray(a, dtype=np.float64)
    if not np.all(np.isfinite(a)):
        row = int(np.argwhere(~np.isfinite(a))[0][0])
        raise InputError(
            f"{name}[{row}] (row {row}, counted from 0) is not finite: {a[row].tolist()}"
        )
    return a


def _triangles(value, n):
    """The (m, 3) 0-based triangles as the core's 1-based int32 array in Fortran order."""
    t = np.asarray(value)
    if not np.issubdtype(t.dtype, np.integer):
        raise InputError(
            f"triangles must be an integer array of 0-based point rows, not of {t.dtype}"
        )
    if t.ndim != 2 or t.shape[1] != 3:
        raise InputError(f"triangles must have shape (m, 3), not {t.shape}")
    if t.shape[0] == 0:
        raise InputError("triangles is empty: a mesh needs at least one triangle")
    bad = np.argwhere((t < 0) | (t >= n))
    if bad.size:
        e, k = (int(v) for v in bad[0])
        raise InputError(
            f"triangles[{e}, {k}] = {int(t[e, k])} is not a row of points "
            f"(0-based indices from 0 to {n - 1})"
        )
    # Widened before the 1 is added: t + 1 in int8 or uint8 would wrap round past 127 or 255.
    return np.asfortranarray(t.astype(np.int64) + 1, dtype=np.int32)


def _real(name, value):
    try:
        v = float(value)
    except (TypeError, ValueError):
        raise InputError(f"{name} must be a real number, not {value!r}") from None
    return v


def rigidez(
    solution,
    points,
    triangles,
    emod,
    pois,
    *,
    opcao=3,
    fator=None,
    internal_points=None,
    threads=None,
    progress=None,
):
    """The stiffness matrix of the boundary region: nodal forces for nodal displacements.

    solution         "kelvin" (infinite solid), "mindlin" (force inside a half-space) or
                     "boussinesq_cerruti" (force on the surface of a half-space, which leaves
                     h out); the library names "bemfull", "bemdeep", "bemsurf" and the entry
                     points' names are accepted too.
    points           (n, 3) coordinates of the boundary points, in any unit of length; for
                     the half-spaces x3 is the depth (positive into the soil, surface x3 = 0).
    triangles        (m, 3) integer array of 0-based rows of points. Seen from the side the
                     normal (p1 - p0) x (p2 - p0) points to, the nodes turn counter-clockwise;
                     the normal points out of the solid (for a closed surface with the solid
                     outside, such as a cavity, into the cavity).
    emod, pois       Young's modulus (force per area, the unit of the result) and Poisson's
                     ratio (-1 < pois <= 0.5).
    opcao            3 (the default): sources on the boundary points, the elements around
                     each source integrated in polar coordinates (accurate also on elongated
                     elements); 1: the same points, every element by the regular rules (the
                     original route, kept for stored results); 2: sources moved outside the
                     boundary by fator times the point's mean longest side.
    fator            the outside-point multiplier under opcao = 2 (> 0). None (the default)
                     takes 0 under opcao = 1 and 3, and the solution's own under opcao = 2:
                     FATOR_DEFAULTS.
    internal_points  optional (q, 3) coordinates appended after points; they add 3 q rows and
                     columns to the result.
    threads          worker threads of this call (default: BEM_THREADS, then the machine's);
                     the result is bit for bit the same for every count.
    progress         optional callable progress(phase, done, total), called on the calling
                     thread while the call runs (phases "assembly", "inversion-1", ...,
                     "done", each counting its own work); after each phase's record comes
                     ("call", done, total), the whole call's share by the core's cost model,
                     which only goes up; an exception it raises abandons the call and is
                     re-raised. It
                     must not call rigidez itself: that call raises veldra.Error, as the
                     core runs one call at a time.

    Returns (R, fator): R the (3N, 3N) float64 matrix in Fortran order (N = n + q), the
    degree of freedom of point i in direction k (0-based) at 3 i + k, in force per length for
    a unit displacement; fator the multiplier in effect (0 under opcao 1 and 3). The numbers
    equal those of the exported libraries bit for bit. The interpreter lock is released during
    the computation; calls from several threads run one after the other. In a call from the
    main thread, Ctrl-C abandons the call at its next progress record (at the latest when the
    phase under way ends) and raises KeyboardInterrupt.

    Raises InputError (also a ValueError) for bad input, StorageError (also a MemoryError)
    when the working storage cannot be had, SingularMatrixError for a singular matrix.
    """
    library = _SOLUTIONS.get(str(solution).lower()) if isinstance(solution, str) else None
    if library is None:
        names = ", ".join(repr(lib.solution) for lib in _LIBRARIES)
        others = ", ".join(f"{lib.name!r} ({lib.entry!r})" for lib in _LIBRARIES)
        raise InputError(
            f"solution must be one of {names}, or a library's name (or its entry point's): "
            f"{others}; not {solution!r}"
        )
    p = _points("points", points)
    q = np.zeros((0, 3)) if internal_points is None else _points("internal_points", internal_points)
    inc = _triangles(triangles, p.shape[0])
    coord = np.asfortranarray(np.vstack([p, q]), dtype=np.float64)
    if opcao not in (1, 2, 3) or isinstance(opcao, bool):
        raise InputError(f"opcao must be 1, 2 or 3, not {opcao!r}")
    if fator is None:
        fator = library.default_fator if opcao == 2 else 0.0
    threads = _threads_and_progress(threads, progress)
    npt = coord.shape[0]
    result = np.zeros((3 * npt, 3 * npt), dtype=np.float64, order="F")
    fator = _core.rigidez(
        library.solution,
        coord,
        inc,
        p.shape[0],
        q.shape[0],
        _real("emod", emod),
        _real("pois", pois),
        int(opcao),
        _real("fator", fator),
        int(threads),
        progress,
        result,
    )
    return result, fator


if rigidez.__doc__:
    rigidez.__doc__ = rigidez.__doc__.replace("FATOR_DEFAULTS", _fator_defaults())


def read_mesh(path, physical=None):
    """Reads a boundary element mesh: a Gmsh .msh file (ASCII, format 4.1 or 2.2) or a model
    data file (told apart by their content).

    Of a Gmsh file the 3-node triangles are the elements (with physical, only those of the
    physical surface of that name); points, lines and volume elements are skipped and nodes
    that no triangle uses are dropped.

    Returns a Mesh (points (n, 3) float64, triangles (m, 3) int64 0-based, physical_names,
    node_numbers). A fault of the file raises InputError naming the file and its line.
    """
    if physical is not None and not isinstance(physical, str):
        raise InputError(f"physical must be a name (str) or None, not {physical!r}")
    r = _core.read_mesh(str(path), physical)
    return Mesh(r["points"], r["triangles"], list(r["physical_names"]),
                np.asarray(r["node_numbers"], dtype=np.int64))


def rigid_body_stiffness(R, points, about=(0.0, 0.0, 0.0)):
    """The 6 x 6 stiffness of a rigid body bonded to every point of the mesh.

    R       the (3n, 3n) matrix of rigidez for these n points.
    points  (n, 3) coordinates.
    about   the point the rotations are taken about.

    Returns (K6, asymmetry): K6 = T' R T with T the nodal displacements of the unit
    translations ux, uy, uz and the unit rotations rx, ry, rz (radians) about `about`, rows and
    columns in that order (force per length, moment per radian, ...); asymmetry is
    ||K6 - K6'|| / ||K6|| (Frobenius), a measure of the discretisation.
    """
    p = _points("points", points)
    n = p.shape[0]
    r = np.asarray(R)
    if r.dtype != np.float64 or r.shape != (3 * n, 3 * n):
        raise InputError(
            f"R must be a float64 array of shape ({3 * n}, {3 * n}) for {n} points, "
            f"not {r.dtype} {r.shape}"
        )
    a = np.asarray(about, dtype=np.float64)
    if a.shape != (3,) or not np.all(np.isfinite(a)):
        raise InputError(f"about must be three finite coordinates, not {about!r}")
    k, asymmetry = _core.rigid_body_stiffness(np.asfortranarray(r), p, tuple(a.tolist()))
    return k, asymmetry


def _threads_and_progress(threads, progress):
    """The thread count (0 for None: the machine's), with threads and progress checked."""
    if threads is None:
        threads = 0
    elif isinstance(threads, bool) or not isinstance(threads, (int, np.integer)) or threads < 1:
        raise InputError(f"threads must be a positive integer or None, not {threads!r}")
    if progress is not None and not callable(progress):
        raise InputError("progress must be a callable progress(phase, done, total)")
    return threads


def _route_arguments(tolerance, threads, progress):
    """The H-matrix route's tolerance and thread count (0: the machine's), checked."""
    eps = _core.DEFAULT_TOLERANCE if tolerance is None else _real("tolerance", tolerance)
    if not 0.0 < eps <= 0.1:
        raise InputError(f"tolerance must lie in (0, 0.1], not {tolerance!r}")
    return eps, _threads_and_progress(threads, progress)


def rigid_body_stiffness_hmatrix(
    solution,
    points,
    triangles,
    about=(0.0, 0.0, 0.0),
    *,
    emod=1.0,
    pois=0.25,
    opcao=3,
    tolerance=None,
    threads=None,
    progress=None,
):
    """The 6 x 6 stiffness of a rigid body bonded to every point of the mesh, without forming
    rigidez: g (and h) held as hierarchical matrices compressed to `tolerance`, the six
    motions solved by GMRES (bemrun --route hmatrix). For meshes too large for rigidez.

    solution, points, triangles, emod, pois, threads, progress  as for rigidez (the progress
                     phases are "clustering", "compression", "preconditioner", "iterations").
    about            the point the rotations are taken about.
    opcao            1 or 3 (2 is refused: use rigidez).
    tolerance        the compression tolerance, 0 < tolerance <= 0.1 (default 1e-3: K6
                     within 1e-3 of rigid_body_stiffness(rigidez(...)), each term against the
                     largest diagonal term of its kind).

    Returns (K6, asymmetry, figures) as rigid_body_stiffness, figures a dict: tolerance,
    iterations (GMRES products of each motion), mean_rank, largest_rank, compression (storage
    over the dense storage), storage_bytes, estimated_bytes (before the build) and seconds (of
    each phase). K6 is the same bit for bit for any thread count.

    Raises InputError for bad input, StorageError when the estimated storage exceeds the
    memory available (before the build), Error when GMRES does not converge.
    """
    library = _SOLUTIONS.get(str(solution).lower()) if isinstance(solution, str) else None
    if library is None:
        names = ", ".join(repr(lib.solution) for lib in _LIBRARIES)
        raise InputError(f"solution must be one of {names}, or a library's name; not {solution!r}")
    p = _points("points", points)
    inc = _triangles(triangles, p.shape[0])
    coord = np.asfortranarray(p, dtype=np.float64)
    if opcao not in (1, 3) or isinstance(opcao, bool):
        raise InputError(
            f"opcao must be 1 or 3 on the H-matrix route (2: use rigidez), not {opcao!r}"
        )
    a = np.asarray(about, dtype=np.float64)
    if a.shape != (3,) or not np.all(np.isfinite(a)):
        raise InputError(f"about must be three finite coordinates, not {about!r}")
    eps, threads = _route_arguments(tolerance, threads, progress)
    return _core.rigid_body_hmatrix(
        library.solution,
        coord,
        inc,
        _real("emod", emod),
        _real("pois", pois),
        int(opcao),
        tuple(a.tolist()),
        float(eps),
        int(threads),
        progress,
    )


_COUPLED_FIELDS = [
    "K", "asymmetry", "bodies", "labels", "figures", "points", "triangles", "forces", "tractions"
]
Coupled = namedtuple("Coupled", _COUPLED_FIELDS)
Coupled.__doc__ = """The stiffness of several rigid bodies, as coupled_stiffness returns it.

K          (6F, 6F) float64: row 6 a + i the force or moment i on body a, column 6 b + j the
           unit motion j of body b (ux, uy, uz, rx, ry, rz about the body's point); block
           (a, b) the forces on body a from the motions of body b.
asymmetry  ||K - K'|| / ||K|| (Frobenius).
bodies     one dict per body: name, about (its point), points (its number of points; the
           bodies' points follow each other in rows of `points` in this order).
labels     the rows' and columns' labels, "<name> <motion>".
figures    route: the route taken ("dense" or "hmatrix"); auto_route (with route="auto"): why,
           in the words of bemrun's "auto route" line; on the H-matrix route its figures as
           rigid_body_stiffness_hmatrix's.
points     (n, 3) float64: the union of the bodies' points, body after body.
triangles  (m, 3) int64: 0-based rows of points.
forces     (n, 3, 6F) float64: forces[i, k, c] the nodal force in direction k at point i for
           the unit motion of column c of K (R T, force per unit motion, as K's columns);
           K[r, c] = sum(T_r * forces[:, :, c]).
tractions  (n, 3, 6F) float64: the contact tractions of the same motions, M^-1 R T (M the
           traction-to-force matrix of the linear elements): force per area per unit motion.
           The sum of M tractions[:, :, c] is forces[:, :, c].

The last axis runs over the motions so that one motion is forces[:, :, c], an (n, 3) point
field that write_vtu takes as it is: the same fields as bemrun's .vtu ("force_<body>_<motion>",
"traction_<body>_<motion>").
"""


_ROUTES = ("auto", "dense", "hmatrix")


def coupled_stiffness(
    solution,
    path,
    foundations,
    *,
    route="auto",
    about=None,
    emod=1.0,
    pois=0.25,
    opcao=3,
    fator=None,
    tolerance=None,
    threads=None,
    progress=None,
):
    """The stiffness of several rigid bodies with their coupling (bemrun --foundations), with
    the nodal forces and contact tractions of every motion.

    solution     as for rigidez.
    path         a Gmsh mesh (.msh, ASCII 4.1 or 2.2).
    foundations  the names of its physical surfaces, one rigid body each; the mesh is the
                 union of their triangles. Each body turns about its area centroid; a node
                 shared by two bodies is refused (it would weld them).
    route        "auto" (the default): bemrun's rule of --route auto for a run that writes no
                 rigidez, hmatrix when the mesh reaches the library's measured crossover or
                 rigidez does not fit in the memory available (and opcao is 1 or 3), dense
                 otherwise; figures["auto_route"] says which and why. "dense": rigidez formed
                 in memory (no file), K = T' rigidez T; "hmatrix": without rigidez, by
                 hierarchical matrices (opcao 1 or 3), K = T' M X.
    about        the point of the rotations, for one body only (default: its centroid).
    emod, pois, opcao, fator, threads, progress  as for rigidez (fator applies to the dense
                 route); tolerance as for rigid_body_stiffness_hmatrix (the hmatrix route).

    Returns a Coupled (K, asymmetry, bodies, labels, figures, points, triangles, forces,
    tractions). One body's K is the 6 x 6 K6 of rigid_body_stiffness about the same point.
    To see the fields in ParaView: write_vtu(path, c.points, c.triangles,
    traction_A_uz=c.tractions[:, :, 2], ...).

    Raises InputError for bad input (an unknown or repeated name, shared nodes, a model data
    file, an unknown route), StorageError when the storage cannot be had (with route="auto",
    before any work when neither route can run, with the rule's reason), Error when GMRES
    does not converge.
    """
    library = _SOLUTIONS.get(str(solution).lower()) if isinstance(solution, str) else None
    if library is None:
        names = ", ".join(repr(lib.solution) for lib in _LIBRARIES)
        raise InputError(f"solution must be one of {names}, or a library's name; not {solution!r}")
    if isinstance(foundations, str):
        foundations = [foundations]
    try:
        names = list(foundations)
    except TypeError:
        raise InputError(f"foundations must be a list of names, not {foundations!r}") from None
    if not names or not all(isinstance(n, str) and n for n in names):
        raise InputError(f"foundations must be a non-empty list of names, not {foundations!r}")
    if not isinstance(route, str) or route not in _ROUTES:
        raise InputError(f"route must be 'auto', 'dense' or 'hmatrix', not {route!r}")
    allowed = (1, 3) if route == "hmatrix" else (1, 2, 3)
    if opcao not in allowed or isinstance(opcao, bool):
        raise InputError(f"opcao must be one of {allowed} on the {route} route, not {opcao!r}")
    point = None
    if about is not None:
        a = np.asarray(about, dtype=np.float64)
        if a.shape != (3,) or not np.all(np.isfinite(a)):
            raise InputError(f"about must be three finite coordinates, not {about!r}")
        point = tuple(a.tolist())
    eps, threads = _route_arguments(tolerance, threads, progress)
    r = _core.coupled_stiffness(
        library.solution,
        os.fspath(path),
        names,
        point,
        route,
        _real("emod", emod),
        _real("pois", pois),
        int(opcao),
        None if fator is None else _real("fator", fator),
        float(eps),
        int(threads),
        progress,
    )
    return Coupled(
        r["K"], r["asymmetry"], list(r["bodies"]), list(r["labels"]), dict(r["figures"]),
        r["points"], r["triangles"], r["forces"], r["tractions"],
    )


def write_vtu(path, points, triangles, *, force=False, **fields):
    """Writes the mesh as a VTK XML unstructured grid (ASCII) for ParaView.

    Always written: point data "node" (1-based point numbers), cell data "element" and the
    unit "normal" of every triangle. Each other keyword adds a float64 array: of shape (n,) or
    (n, c) point data, of shape (m,) or (m, c) cell data (n points, m triangles; when n = m,
    point data). A nodal vector field of rigidez's layout can be passed as u.reshape(n, 3).

    An existing file is replaced only with force=True (or np.True_), and then only a regular
    file (a
    symbolic link is written through to its target, which keeps its permission bits); a
    device, FIFO, socket or folder is refused. The file is written beside the target under a
    temporary name and renamed into place when complete, so a failure (a full disk, say)
    leaves what was there. A file that cannot be written raises OutputError, also an OSError,
    with filename and strerror (the reason). An array passed as force= is a field named
    "force", as it was before the flag existed (the file is then not replaced).
    """
    if not isinstance(force, (bool, np.bool_)):
        fields = {"force": force, **fields}
        force = False
    p = _points("points", points)
    inc = _triangles(triangles, p.shape[0])
    n, m = p.shape[0], inc.shape[0]
    arrays = []
    for name, value in fields.items():
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            raise InputError(f"field name {name!r} must be letters, digits and '_'")
        a = np.asarray(value, dtype=np.float64)
        if a.ndim not in (1, 2) or a.shape[0] not in (n, m):
            raise InputError(
                f"field {name} must have {n} rows (points) or {m} rows (triangles), "
                f"not shape {a.shape}"
            )
        components = 1 if a.ndim == 1 else a.shape[1]
        arrays.append((name, a.shape[0] != n, components, a.reshape(-1).tolist()))
    _core.write_vtu(os.fsdecode(os.fspath(path)), p, inc, arrays, bool(force))


from .convergence import converged_stiffness  # noqa: E402  (it uses the functions above)
