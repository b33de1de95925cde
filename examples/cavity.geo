// A spherical cavity of radius 1 centred at depth 20 (x3 is the depth, positive into the soil),
// for bemdeep: bemrun --physical cavity bemdeep cavity.msh
// Gmsh turns the normals of a closed surface out of the volume it encloses, here into the soil;
// the half-space libraries need them out of the soil, into the cavity: hence ReverseMesh.
SetFactory("OpenCASCADE");
Sphere(1) = {0, 0, 20, 1};
Physical Surface("cavity") = {1};
Mesh.MeshSizeMax = 0.45;
ReverseMesh Surface{:};
