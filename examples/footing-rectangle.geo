// Rigid rectangular mat L x B (8 m x 4 m, the long side along x1) on the surface x3 = 0
// ("base"), uniform elements of size lc:
//   bemrun --refine 3 --size-variable lc=0.25 --rigid-body 0,0,0 --physical base \
//          bemsurf footing-rectangle.geo
DefineConstant[ L = 8.0, B = 4.0, lc = 0.5 ];
SetFactory("OpenCASCADE");
Rectangle(1) = {-L / 2, -B / 2, 0, L, B};
// Counter-clockwise seen from x3 < 0: the normals point out of the solid x3 > 0.
ReverseMesh Surface{1};
Physical Surface("base") = {1};
Mesh.MeshSizeMin = lc;
Mesh.MeshSizeMax = lc;
