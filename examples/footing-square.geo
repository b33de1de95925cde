// Rigid square footing 2 m x 2 m on the surface x3 = 0 ("base"), a side wall that is meshed
// but not saved (its nodes leave gaps in the node tags), an edge and a loose reference point.
lc = 0.5;
Point(1) = {-1, -1, 0, lc};
Point(2) = {1, -1, 0, lc};
Point(3) = {1, 1, 0, lc};
Point(4) = {-1, 1, 0, lc};
Point(5) = {0, 0, 3, lc};
Point(6) = {1, -1, 1, lc};
Point(7) = {-1, -1, 1, lc};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 1};
Line(5) = {2, 6};
Line(6) = {6, 7};
Line(7) = {7, 1};
Curve Loop(2) = {1, 5, 6, 7};
Plane Surface(2) = {2};
// Counter-clockwise seen from x3 < 0: the normals point out of the solid x3 > 0.
Curve Loop(1) = {-4, -3, -2, -1};
Plane Surface(1) = {1};
Physical Surface("base") = {1};
Physical Curve("edge") = {1, 2, 3, 4};
Physical Point("reference") = {5};
