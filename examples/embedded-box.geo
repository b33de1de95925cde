// An embedded box foundation L x B in plan (the long side along x1) and D deep (8 x 4 x 2 m):
// its base and four walls, whose rim lies on the free surface x3 = 0 (x3 is the depth), for
// bemdeep, with the rotations about the centre of the base:
//   gmsh -2 -format msh41 embedded-box.geo -o embedded-box.msh
//   bemrun --physical foundation --rigid-body 0,0,2 bemdeep embedded-box.msh
// or converged, with its error estimate:
//   bemrun --refine 3 --size-variable lc=0.35 --physical foundation --rigid-body 0,0,2 \
//          bemdeep embedded-box.geo
// The faces' normals point out of the box, into the soil; the half-space libraries need them
// out of the soil, into the box: hence ReverseMesh. The top face (x3 = 0) is not meshed into
// the physical surface: the free surface closes the box.
DefineConstant[ L = 8.0, B = 4.0, D = 2.0, lc = 0.7 ];
SetFactory("OpenCASCADE");
Box(1) = {-L / 2, -B / 2, 0, L, B, D};
Physical Surface("foundation") = {1, 2, 3, 4, 6};
Mesh.MeshSizeMin = lc;
Mesh.MeshSizeMax = lc;
ReverseMesh Surface{:};
