"""Stiffness of a rigid circular footing on an elastic half-space, on three Gmsh meshes.

Meshes examples/footing-circle.geo with Gmsh's command line at three element sizes, computes
rigidez with the Boussinesq-Cerruti solution, condenses it to the footing's 6 x 6 stiffness
and compares the vertical, rocking and torsional terms with the closed forms of a rigid disc
bonded to the half-space. Prints a table and saves the error against the number of nodes as a
PNG (default docs/footing-convergence.png).

    python3 examples/footing_convergence.py [output.png]
"""

import math
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

import veldra

HERE = Path(__file__).resolve().parent
G, NU, A = 1.0, 0.25, 1.0  # shear modulus, Poisson's ratio, radius
EMOD = 2.0 * G * (1.0 + NU)
SIZES = [0.4, 0.2, 0.1]  # element sizes, in radii

# Closed forms of the rigid disc: vertical (bonded), rocking and torsion.
CLOSED = {
    "vertical": 4.0 * G * A * math.log(3.0 - 4.0 * NU) / (1.0 - 2.0 * NU),
    "rocking": 8.0 * G * A**3 / (3.0 * (1.0 - NU)),
    "torsion": 16.0 * G * A**3 / 3.0,
}
TERMS = {"vertical": 2, "rocking": 3, "torsion": 5}  # diagonal of K6: ux uy uz rx ry rz


def mesh(size, folder):
    msh = Path(folder) / f"footing-{size}.msh"
    subprocess.run(["gmsh", "-2", "-format", "msh41", "-setnumber", "lc", str(size),
                    str(HERE / "footing-circle.geo"), "-o", str(msh)],
                   check=True, capture_output=True)
    return veldra.read_mesh(msh, physical="base")


def main(png):
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        for size in SIZES:
            m = mesh(size, folder)
            R, _ = veldra.rigidez("boussinesq_cerruti", m.points, m.triangles, EMOD, NU)
            K6, _ = veldra.rigid_body_stiffness(R, m.points)
            errors = {k: K6[i, i] / CLOSED[k] - 1.0 for k, i in TERMS.items()}
            rows.append((len(m.points), errors))
            print(f"{len(m.points):6d} nodes  " + "  ".join(
                f"{k} {K6[i, i]:.4f} ({100 * errors[k]:+.2f} %)" for k, i in TERMS.items()))
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(6, 4))
    nodes = [n for n, _ in rows]
    for k in TERMS:
        ax.loglog(nodes, [abs(e[k]) for _, e in rows], "o-", label=k)
    ax.set_xlabel("number of nodes")
    ax.set_ylabel("|K / K closed form - 1|")
    ax.set_title(f"Rigid circular footing, Boussinesq-Cerruti, nu = {NU}")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(png, dpi=100)
    print(f"plot written to {png}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else str(HERE.parent / "docs" / "footing-convergence.png"))
