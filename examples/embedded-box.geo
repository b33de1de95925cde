// An embedded box foundation, 4 x 4 in plan and 2 deep: its base and four walls, whose rim lies
// on the free surface x3 = 0 (x3 is the depth), for bemdeep:
//   bemrun --physical foundation --rigid-body 0,0,0 bemdeep embedded-box.msh
// The faces' normals point out of the box, into the soil; the half-space libraries need them
// out of the soil, into the box: hence ReverseMesh. The top face (x3 = 0) is not meshed into
// the physical surface: the free surface closes the box.
SetFactory("OpenCASCADE");
Box(1) = {-2, -2, 0, 4, 4, 2};
Physical Surface("foundation") = {1, 2, 3, 4, 6};
Mesh.MeshSizeMax = 0.8;
ReverseMesh Surface{:};
