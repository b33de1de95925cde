// Rigid circular footing of radius a on the surface x3 = 0 ("base"); the element size lc is
// chosen on the command line: gmsh -2 -setnumber lc 0.1 footing-circle.geo
DefineConstant[ a = 1.0, lc = 0.25 ];
Point(1) = {0, 0, 0, lc};
Point(2) = {a, 0, 0, lc};
Point(3) = {0, a, 0, lc};
Point(4) = {-a, 0, 0, lc};
Point(5) = {0, -a, 0, lc};
Circle(1) = {2, 1, 3};
Circle(2) = {3, 1, 4};
Circle(3) = {4, 1, 5};
Circle(4) = {5, 1, 2};
// Counter-clockwise seen from x3 < 0: the normals point out of the solid x3 > 0.
Curve Loop(1) = {-4, -3, -2, -1};
Plane Surface(1) = {1};
Physical Surface("base") = {1};
