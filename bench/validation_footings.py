#!/usr/bin/env python3
"""Validation table of rigid surface footings: bemrun's rigid-body stiffness against closed forms.

Meshes circles, squares and 2:1 rectangles on the surface x3 = 0 with Gmsh, runs bemrun with
--rigid-body about the centre and compares the symmetric part of K6 with:
  circle (radius a, shear modulus G, Poisson's ratio nu)
    vertical, bonded contact   4 G a ln(3 - 4 nu) / (1 - 2 nu)
    horizontal, smooth contact 8 G a / (2 - nu)
    rocking, smooth contact    8 G a^3 / (3 (1 - nu))
    torsion                    16 G a^3 / 3
  rectangle 2L x 2B (L >= B): Gazetas' surface-footing formulas (static stiffness).
The bonded horizontal, rocking and torsion values lie a few per cent above the smooth ones.
A graded circle (small elements at the edge) is compared with uniform ones.

usage: python3 bench/validation_footings.py [--bemrun PATH] [--libraries bemsurf,bemdeep]
                                           [--opcao 1,3] [--quick]
Needs gmsh and python3-numpy. Prints one table row per run; nothing is written outside a
temporary folder.
"""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time

NU = 0.25
G = 1.0
EMOD = 2.0 * G * (1.0 + NU)


def circle_geo(radius, size, edge_size=None):
    """A disc of the given radius; with edge_size the elements shrink towards the rim."""
    lines = [
        f"SetFactory(\"OpenCASCADE\");",
        f"Disk(1) = {{0, 0, 0, {radius}}};",
        "ReverseMesh Surface{1};",
        f"Mesh.MeshSizeMax = {size};",
        f"Mesh.MeshSizeMin = {edge_size or size};",
    ]
    if edge_size:
        lines += [
            "Field[1] = Distance;",
            "Field[1].CurvesList = {1};",
            "Field[2] = Threshold;",
            "Field[2].InField = 1;",
            f"Field[2].SizeMin = {edge_size};",
            f"Field[2].SizeMax = {size};",
            f"Field[2].DistMin = {0.5 * edge_size};",
            f"Field[2].DistMax = {0.6 * radius};",
            "Background Field = 2;",
            "Mesh.MeshSizeExtendFromBoundary = 0;",
            "Mesh.MeshSizeFromPoints = 0;",
        ]
    return "\n".join(lines) + "\n"


def rectangle_geo(half_length, half_width, size):
    return "\n".join([
        "SetFactory(\"OpenCASCADE\");",
        f"Rectangle(1) = {{{-half_length}, {-half_width}, 0, {2 * half_length}, {2 * half_width}}};",
        "ReverseMesh Surface{1};",
        f"Mesh.MeshSizeMax = {size};",
        f"Mesh.MeshSizeMin = {size};",
    ]) + "\n"


def circle_exact(a):
    return {
        "Kzz": 4 * G * a * math.log(3 - 4 * NU) / (1 - 2 * NU),
        "Kxx": 8 * G * a / (2 - NU),
        "Krx": 8 * G * a**3 / (3 * (1 - NU)),
        "Krz": 16 * G * a**3 / 3,
    }


def gazetas(L, B):
    """Gazetas' static stiffness of a rigid rectangle 2L x 2B (x along L) on a half-space."""
    Ab = 4 * L * B
    chi = Ab / (4 * L * L)
    Ibx = (2 * L) * (2 * B) ** 3 / 12  # about x, the long axis
    Iby = (2 * B) * (2 * L) ** 3 / 12
    Jt = Ibx + Iby
    Kz = 2 * G * L / (1 - NU) * (0.73 + 1.54 * chi**0.75)
    Ky = 2 * G * L / (2 - NU) * (2 + 2.5 * chi**0.85)
    Kx = Ky - 0.2 / (0.75 - NU) * G * L * (1 - B / L)
    Krx = G / (1 - NU) * Ibx**0.75 * (L / B) ** 0.25 * (2.4 + 0.5 * B / L)
    Kry = 3 * G / (1 - NU) * Iby**0.75 * (L / B) ** 0.15
    Krz = G * Jt**0.75 * (4 + 11 * (1 - B / L) ** 10)
    return {"Kzz": Kz, "Kxx": Kx, "Kyy": Ky, "Krx": Krx, "Kry": Kry, "Krz": Krz}


INDEX = {"Kxx": 0, "Kyy": 1, "Kzz": 2, "Krx": 3, "Kry": 4, "Krz": 5}


def run_case(folder, bemrun, geo_text, library, opcao):
    geo = os.path.join(folder, "case.geo")
    msh = os.path.join(folder, "case.msh")
    with open(geo, "w") as f:
        f.write(geo_text)
    subprocess.run(["gmsh", "-2", "-format", "msh41", geo, "-o", msh], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    summary = os.path.join(folder, "case.json")
    start = time.perf_counter()
    subprocess.run([bemrun, "-q", "--force", "--opcao", str(opcao), "--emod", repr(EMOD),
                    "--pois", repr(NU), "--rigid-body", "0,0,0", "--json", summary,
                    "-o", os.path.join(folder, "case.npy"), library, msh],
                   check=True, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    with open(summary) as f:
        s = json.load(f)
    return s, elapsed


def row(label, s, elapsed, exact):
    k = s["rigid_body_symmetric"]
    parts = [f"{label:<34}", f"{s['points']:>5}"]
    for name in ("Kzz", "Kxx", "Krx", "Krz"):
        value = k[INDEX[name]][INDEX[name]]
        parts.append(f"{100 * (value / exact[name] - 1):+7.2f}")
    parts.append(f"{s['rigid_body_asymmetry']:9.2e}")
    parts.append(f"{elapsed:7.2f}")
    print("  ".join(parts), flush=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bemrun", default=os.path.join(here, "..", "build", "tools", "bemrun",
                                                         "bemrun"))
    parser.add_argument("--libraries", default="bemsurf,bemdeep")
    parser.add_argument("--opcao", default="1,3")
    parser.add_argument("--quick", action="store_true", help="the two coarser meshes only")
    args = parser.parse_args()
    sizes = [0.3, 0.2] if args.quick else [0.2, 0.13, 0.09]
    header = (f"{'case':<34}  {'npt':>5}  {'Kzz %':>7}  {'Kxx %':>7}  {'Krx %':>7}  "
              f"{'Krz %':>7}  {'asymmetry':>9}  {'time s':>7}")
    print(f"nu = {NU}, G = {G}; error in per cent of the symmetric part of K6 against the "
          "reference")
    with tempfile.TemporaryDirectory() as folder:
        for library in args.libraries.split(","):
            for opcao in (int(o) for o in args.opcao.split(",")):
                print(f"\n{library}, opcao {opcao}: circle a = 1 against the closed forms "
                      "(Kzz bonded; Kxx, Krx, Krz smooth)")
                print(header)
                exact = circle_exact(1.0)
                for h in sizes:
                    s, t = run_case(folder, args.bemrun, circle_geo(1.0, h), library, opcao)
                    row(f"circle uniform h = {h}", s, t, exact)
                s, t = run_case(folder, args.bemrun, circle_geo(1.0, 0.3, 0.08), library, opcao)
                row("circle graded h = 0.3 -> 0.08 rim", s, t, exact)
                print(f"{library}, opcao {opcao}: rectangles 2L x 2B against Gazetas")
                print(header)
                for L, B in ((1.0, 1.0), (2.0, 1.0)):
                    ref = gazetas(L, B)
                    s, t = run_case(folder, args.bemrun, rectangle_geo(L, B, sizes[-1] * 1.2),
                                    library, opcao)
                    row(f"rectangle {2 * L:g} x {2 * B:g}", s, t, ref)
                    k = s["rigid_body_symmetric"]
                    extra = "  ".join(f"{n} {100 * (k[INDEX[n]][INDEX[n]] / ref[n] - 1):+6.2f}"
                                      for n in ("Kyy", "Kry"))
                    print(f"{'':<34}  {'':>5}  {extra}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
