// Rigid circular footing of radius a on the surface x3 = 0 ("base"), its elements graded
// towards the rim, where the contact stresses are singular: size lc at the rim, growing to
// grade * lc from 0.6 a inwards. The same accuracy as a uniform mesh with about half the points.
//   bemrun --refine 3 --size-variable lc=0.04 --rigid-body 0,0,0 --physical base \
//          bemsurf footing-circle-graded.geo
DefineConstant[ a = 1.0, lc = 0.08, grade = 4.0 ];
SetFactory("OpenCASCADE");
Disk(1) = {0, 0, 0, a};
// Counter-clockwise seen from x3 < 0: the normals point out of the solid x3 > 0.
ReverseMesh Surface{1};
Physical Surface("base") = {1};
Field[1] = Distance;
Field[1].CurvesList = {1};
Field[2] = Threshold;
Field[2].InField = 1;
Field[2].SizeMin = lc;
Field[2].SizeMax = grade * lc;
Field[2].DistMin = 0.5 * lc;
Field[2].DistMax = 0.6 * a;
Background Field = 2;
Mesh.MeshSizeExtendFromBoundary = 0;
Mesh.MeshSizeFromPoints = 0;
Mesh.MeshSizeFromCurvature = 0;
